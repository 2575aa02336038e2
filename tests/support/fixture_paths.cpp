/*
 * Joins fixture names to the TVX_FIXTURES_DIR path, in narrow and wide form.
 */
#include "support/fixture_paths.h"

#include "app/misc_func.h"

std::string FixturePath(const std::string& name) { return std::string(TVX_FIXTURES_DIR) + "/" + name; }
std::wstring FixturePathW(const std::string& name) { return FromAnsi(FixturePath(name)); }
