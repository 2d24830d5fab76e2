#pragma once

#include <webkit2/webkit2.h>

#include "core/c_owner.h"
#include "platform/os/glib_handles.h"

namespace lf::shell {

// Owners of WebKit's reference-counted boxed values (its GObjects use GObjectOwner/GObjectRef).
using UserScriptOwner = COwner<WebKitUserScript, webkit_user_script_unref>;
using ApplicationInfoOwner = COwner<WebKitApplicationInfo, webkit_application_info_unref>;
using ScriptMessageReplyRef =
    CRef<WebKitScriptMessageReply, webkit_script_message_reply_ref, webkit_script_message_reply_unref>;

}  // namespace lf::shell
