/* The engine's bundled sources, built with the kit's settings. The engine's own
 * settings header must see that it is compiling the engine itself. */
#define DUK_COMPILING_DUKTAPE
#include "platform/web/duk_settings.h"

#include "duktape.c"
