#include "driver/jobs.h"

namespace Main {
void load_game_job(DriverOptions&) {}
void string_and_archive_queries_job(DriverOptions&) {}
void strapp_job(DriverOptions&) {}
void test_translations_job(DriverOptions&) {}
void tlk_writable_check_job(DriverOptions&) {}
void new_strings_job(DriverOptions&) {}
void tlkmerge_job(DriverOptions&) {}
void save_string_tables_job(DriverOptions&) {}
}  // namespace Main
