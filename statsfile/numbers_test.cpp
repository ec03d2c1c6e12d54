#include "statsfile/numbers.h"

#include <gtest/gtest.h>
