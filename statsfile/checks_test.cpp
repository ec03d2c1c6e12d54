#include "statsfile/checks.h"

#include <gtest/gtest.h>
