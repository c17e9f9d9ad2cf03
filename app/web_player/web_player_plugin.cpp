// The pages of the player library (veldo_players), opened by name through
// PlayerModule::open (screens/player_module.h) once the library is loaded. One line per
// page: VELDO_PLAYER_MODULE_SCREEN(Page, Args), where Page has
// `static Page* open(QWidget* from, Args args)`.

#include "screens/player_screen.h"
#include "screens/shaka_player_screen.h"

#include <QtGlobal>
#include <QOpenGLContext>
#include <QWidget>

#include <typeinfo>
#include <utility>

namespace QtWebEngineCore {
// Makes the application-wide shared OpenGL context the web engine draws with when the
// application exists already (Qt's own start of the engine from a plug-in).
Q_DECL_IMPORT void initialize();
} // namespace QtWebEngineCore

#define VELDO_PLAYER_MODULE_SCREEN(Page, Args)                                                          \
    extern "C" Q_DECL_EXPORT const char* veldo_player_module_args_##Page() { return typeid(Args).name(); } \
    extern "C" Q_DECL_EXPORT QWidget* veldo_player_module_open_##Page(QWidget* from, void* args)         \
    {                                                                                                     \
        return Page::open(from, std::move(*static_cast<Args*>(args)));                                    \
    }

Q_GUI_EXPORT QOpenGLContext* qt_gl_global_share_context();

extern "C" Q_DECL_EXPORT void veldo_player_module_init()
{
    // the engine makes the shared context itself unless the application has one already
    if (!qt_gl_global_share_context())
        QtWebEngineCore::initialize();
}

VELDO_PLAYER_MODULE_SCREEN(PlayerScreen, PlayerArgs)
VELDO_PLAYER_MODULE_SCREEN(ShakaPlayerScreen, ShakaArgs)
