#pragma once
#include "exercises/panel.h"
