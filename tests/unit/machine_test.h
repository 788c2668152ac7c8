// A fresh virtual PC for each test: no front end, the virtual clock.
#pragma once

#include <gtest/gtest.h>

#include "runtime/machine.h"

class MachineTest : public ::testing::Test {
  protected:
    void SetUp() override { m = &hostpc::boot(hostpc::Config::for_tests()); }
    hostpc::Machine* m = nullptr;
};
