// The gate guard's dialogue.
BEGIN ~GATEGRD~

IF ~NumTimesTalkedTo(0)~ THEN BEGIN greet
  SAY @10
  IF ~~ THEN REPLY @11 GOTO open
  IF ~~ THEN REPLY @12 EXIT
END

IF ~~ THEN BEGIN open
  SAY @13
  IF ~~ THEN DO ~SetGlobal("GuardHurt","LOCALS",0)~ EXIT
END
