#pragma once

#include <QProcessEnvironment>
#include <QString>

#include <optional>

// Which renderer draws the window. Where OpenGL would be drawn by a software rasteriser (no
// graphics driver: a virtual machine, a remote or virtual display), the toolkit's own CPU
// renderer draws it instead: it repaints only the part of the window that changed (the clock
// and the progress line while a song plays), where OpenGL redraws the whole window each time.
namespace RendererChoice {

// Whether to draw with the CPU renderer, from the environment, the windowing platform's name
// and, on X11, whether the display server offers direct rendering to a graphics driver (empty
// when that was not asked). A renderer the user chose (QT_QUICK_BACKEND, QSG_RHI_BACKEND)
// is kept.
bool useCpuRenderer(const QProcessEnvironment &environment, const QString &platform,
                    std::optional<bool> directRendering);

// Asks the X server whether it offers direct rendering (the DRI2 or DRI3 extension); empty
// where that cannot be asked (not X11, or built without the X protocol library).
std::optional<bool> x11DirectRendering();

// Decides and, when it is the CPU renderer, sets it. Before the first window is made.
void applyBeforeFirstWindow();

}  // namespace RendererChoice
