#pragma once
// All run-time engine services in one include.
#include "platform/files.h"
#include "platform/rs232.h"
#include "platform/tcp.h"
#include "platform/userint.h"
#include "platform/utility.h"
#include "platform/winpath.h"
