#pragma once
// The scripted instrument and the command-table harness now live in the test kit.
#include "support/command_table.h"
