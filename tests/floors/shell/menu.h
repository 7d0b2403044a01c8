#pragma once
#include "console/kit.h"
