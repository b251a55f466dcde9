#pragma once
// The text helpers in one include: UTF-8/16, base64, the percent codec and dates in a
// time zone.
#include "platform/foundation/base64.hpp"
#include "platform/foundation/percent.hpp"
#include "platform/foundation/time_zone.hpp"
#include "platform/foundation/utf.hpp"
