#pragma once

#include <QString>

// The receive rate for the status bar: "%1 FPS" with one decimal (12.46
// shows as "12.5 FPS"); "measuring…" while no rate has been measured (0).
QString fpsText(float receiveFPS);
