/* Build settings of the embedded JavaScript engine. Debian's prebuilt engine has no
 * execution time-out hook, so the engine's bundled sources are compiled into the
 * platform library with the hook switched on; the kit's C++ files include this file
 * before <duktape.h> so that both sides see the same settings. */
#ifndef QV_PLATFORM_WEB_DUK_SETTINGS_H
#define QV_PLATFORM_WEB_DUK_SETTINGS_H

#include <duk_config.h>

#define DUK_USE_INTERRUPT_COUNTER
#define DUK_USE_EXEC_TIMEOUT_CHECK(udata) qv_script_timed_out(udata)

#ifdef __cplusplus
extern "C"
#endif
    /* True once the running script has used up its time budget (or its context is
     * closing); `udata` is the heap's user data. Called on the script thread. */
    duk_bool_t
    qv_script_timed_out(void* udata);

#endif
