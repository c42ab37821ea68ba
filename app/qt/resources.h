#pragma once

#include <QIcon>
#include <QString>

namespace kw {

// The program's numbered resources, compiled in from app/res.
inline const QString kIcon128Large = QStringLiteral(":/icon/128-32.png");
inline const QString kIcon128Small = QStringLiteral(":/icon/128-16.png");
// Clip 130, "Running Man": 8 frames of 32 x 32 side by side.
inline const QString kClip130 = QStringLiteral(":/clip/130.png");
inline constexpr int kClip130FramesPerSecond = 15;

// Registers the compiled-in resources; the library is static, so nothing
// else would pull them into the program.
void InitResources();

// Icon 128 with both of its images.
QIcon LoadIcon128();

}  // namespace kw
