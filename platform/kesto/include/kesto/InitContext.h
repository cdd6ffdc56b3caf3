// What the host hands to a plug-in's Init. The host defines no content yet;
// plug-ins must not read it.
#pragma once

struct InitContext {
};
