#pragma once
// The text helpers in one include: UTF-8/16, base64, the percent codec and dates in a
// time zone.
#include "platform/foundation/utf.hpp"
