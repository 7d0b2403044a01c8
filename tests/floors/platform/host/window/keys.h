#pragma once
#include "platform/host/terminal/keys.h"
