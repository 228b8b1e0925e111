// Headers every test program includes, precompiled once for all of them.
#pragma once
#pragma GCC system_header

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>
