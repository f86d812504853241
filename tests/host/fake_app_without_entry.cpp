// An app library that lacks the entry point that builds the UI.
#include <QtGlobal>

extern "C" Q_DECL_EXPORT void velmora_register_plugins() {}
