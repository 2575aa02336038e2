#pragma once
// Where the generated media fixtures lie (tests/fixtures/*.sh write them into the build tree when
// the tests are configured).
#include <string>

std::string FixturePath(const std::string& name);
std::wstring FixturePathW(const std::string& name);
