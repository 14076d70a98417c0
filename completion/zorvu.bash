# bash completion for zorvu and zorvu-graph                              -*- shell-script -*-
# Installed as .../bash-completion/completions/zorvu and .../zorvu-graph.  The option lists
# and the argument kinds below are checked against the programs' option tables by the tests.

_zorvu_options="--game --nogame --search --tlkin --ftlkin --tlkmerge --yes --uninstall
  --out --backup --tlkout --ftlkout --transin --testtrans --noheader --nofrom --nocom --text
  --dout --traify --traify# --forceify --transref --trans --traify-tlk --make-tlk --string
  --strfind --strapp --textout --textapp --list-biffs --list-files --biff --biff-type
  --biff-str --biff-name --biff-get --biff-get-rest --make-biff --automate --automate-min
  --list-eff --cmp-from --cmp-to --dcmp-from --dcmp-to --tcmp-from --tcmp-to --tlkcmp-from
  --tlkcmp-to --min --max --log --autolog --help"

_zorvu()
{
    local cur prev words cword
    _init_completion || return

    case $prev in
        --game | --search | --out | --backup | --make-biff | --automate)
            _filedir -d
            return ;;
        --tlkin | --ftlkin | --tlkmerge | --tlkout | --ftlkout | --tlkcmp-from | --tlkcmp-to)
            _filedir tlk
            return ;;
        --transin | --make-tlk | --tcmp-from | --tcmp-to)
            _filedir tra     # --tcmp-* also take a directory of TRA files
            return ;;
        --dout | --traify | --forceify)
            _filedir d
            return ;;
        --dcmp-from | --dcmp-to)
            _filedir dlg
            return ;;
        --list-eff)
            _filedir '@(eff|itm|spl)'
            return ;;
        --cmp-from | --cmp-to | --textout | --textapp | --log)
            _filedir
            return ;;
        --traify# | --string | --biff-name | --automate-min | --min | --max)
            return ;;        # a number
        --strfind | --strapp | --biff | --biff-type | --biff-str | --biff-get | --biff-get-rest)
            return ;;        # a text or a pattern
    esac

    # Everything after --biff-get-rest is a pattern.
    local i
    for ((i = 1; i < cword; i++)); do
        [[ ${words[i]} == --biff-get-rest ]] && return
    done

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$_zorvu_options" -- "$cur"))
        return
    fi
    _filedir '@(baf|bcs|bs|d|dlg|eff|itm|spl|tlk|tp|tp2|tra)'
} &&
    complete -F _zorvu zorvu

_zorvu_graph_options="--game --out --svg --help"

_zorvu_graph()
{
    local cur prev words cword
    _init_completion || return

    case $prev in
        --game)
            _filedir -d
            return ;;
        --out)
            _filedir
            return ;;
        --svg)
            _filedir svg
            return ;;
    esac

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$_zorvu_graph_options" -- "$cur"))
        return
    fi
    _filedir dlg             # or a dialogue's resource name, typed whole
} &&
    complete -F _zorvu_graph zorvu-graph

# ex: filetype=sh
