#include "statsfile/overlaps.h"

#include <gtest/gtest.h>
