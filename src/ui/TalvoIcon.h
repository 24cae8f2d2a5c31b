#pragma once

#include <QIcon>
#include <QString>

class QPainter;
class QRectF;

namespace talvo {

// The status-area images, one per application state ("mic", "waveform", "hourglass",
// "keyboard"; any other name draws like "mic"). Each is a mask: black on transparent,
// 18 × 16 points, drawn as vectors so it stays crisp at every size and pixel ratio;
// whoever shows it picks the colour.
namespace TalvoIcon {

// The image for a state, made on first use and reused for the life of the process.
QIcon menuBar(const QString& state);

// Draws the state's 18 × 16-point image scaled uniformly and centred into target.
void draw(QPainter& painter, const QString& state, const QRectF& target);

}  // namespace TalvoIcon
}  // namespace talvo
