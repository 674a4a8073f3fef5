// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/Icons.h"

#include <QApplication>
#include <QIconEngine>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOption>
#include <QtMath>

#include <algorithm>

namespace {

// Every drawing works on a 32 x 32 grid and is scaled to the asked size.
constexpr double kGrid = 32.0;

// The screen and the button follow the proportions of r, while the pen, the corner radius and the
// button's size are fixed in grid units. The painter keeps the last pen and brush, so a caller
// sets its own before drawing on.
void DrawPhone(QPainter& p, QRectF r) {
  p.setPen(QPen(QColor(40, 40, 60), 1.6));
  p.setBrush(QColor(210, 220, 240));
  p.drawRoundedRect(r, 2.5, 2.5);
  p.setBrush(QColor(30, 60, 120));
  // The side margin: a body 13 wide gives 2.08, which leaves a screen 8.84 wide.
  const double m = r.width() * 0.16;
  p.drawRect(QRectF(r.left() + m, r.top() + r.height() * 0.14, r.width() - 2 * m, r.height() * 0.42));
  p.setBrush(QColor(40, 40, 60));
  p.drawEllipse(QPointF(r.center().x(), r.bottom() - r.height() * 0.18), 1.4, 1.4);
}

// The tip is the lowest point and everything else is measured upwards from it. With the tip at y
// 24 and len 18, w is 9.9: the head reaches up to y 14.1 and is 19.8 wide, and the shaft goes on
// to y 6.
void DrawArrowDown(QPainter& p, QPointF tip, double len, QColor color) {
  QPainterPath path;
  const double w = len * 0.55;
  path.moveTo(tip);
  path.lineTo(tip.x() - w, tip.y() - w);
  path.lineTo(tip.x() - w * 0.45, tip.y() - w);
  path.lineTo(tip.x() - w * 0.45, tip.y() - len);
  path.lineTo(tip.x() + w * 0.45, tip.y() - len);
  path.lineTo(tip.x() + w * 0.45, tip.y() - w);
  path.lineTo(tip.x() + w, tip.y() - w);
  path.closeSubpath();
  p.setPen(QPen(color.darker(160), 1.0));
  p.setBrush(color);
  p.drawPath(path);
}

// The outline is 16 sectors of 22.5 degrees, even ones at radius r and odd ones at 0.74 r. One
// sector ends at the angle where the next begins, so the line joining them is radial and forms the
// side of a tooth. Sector 0 runs from -11.25 to 11.25 degrees.
void DrawGear(QPainter& p, QPointF c, double r, QColor color) {
  QPainterPath path;
  const int teeth = 8;
  for (int i = 0; i < teeth * 2; ++i) {
    const double a0 = (i - 0.5) * M_PI / teeth;
    const double a1 = (i + 0.5) * M_PI / teeth;
    const double rr = (i % 2 == 0) ? r : r * 0.74;
    const QPointF q0(c.x() + rr * qCos(a0), c.y() + rr * qSin(a0));
    const QPointF q1(c.x() + rr * qCos(a1), c.y() + rr * qSin(a1));
    if (i == 0)
      path.moveTo(q0);
    else
      path.lineTo(q0);
    path.lineTo(q1);
  }
  path.closeSubpath();
  path.addEllipse(c, r * 0.3, r * 0.3);
  // The circle lies inside the outline, so the odd-even rule leaves it unpainted as the hole of
  // the gear.
  path.setFillRule(Qt::OddEvenFill);
  p.setPen(QPen(color.darker(170), 1.0));
  p.setBrush(color);
  p.drawPath(path);
}

void DrawRefresh(QPainter& p) {
  p.setBrush(Qt::NoBrush);
  const QColor blue(40, 110, 210);
  p.setPen(QPen(blue, 3.2, Qt::SolidLine, Qt::FlatCap));
  const QRectF box(6, 6, 20, 20);
  // Qt counts arc angles in sixteenths of a degree, counterclockwise from three o'clock. The arcs
  // cover 30 to 180 and 210 to 360 degrees, which leaves two gaps of 30 degrees.
  p.drawArc(box, 30 * 16, 150 * 16);
  p.drawArc(box, 210 * 16, 150 * 16);
  p.setPen(Qt::NoPen);
  p.setBrush(blue);
  // Arrow heads at the ends of both arcs (angles 180 and 0 degrees).
  p.drawPolygon(QPolygonF({QPointF(1.5, 14), QPointF(10.5, 14), QPointF(6, 20)}));
  // The y axis grows downwards, so this head points up on the right and the other down on the
  // left; both follow the counterclockwise run of the arcs.
  p.drawPolygon(QPolygonF({QPointF(21.5, 18), QPointF(30.5, 18), QPointF(26, 12)}));
}

void DrawCup(QPainter& p) {
  const QColor brown(150, 80, 30);
  p.setPen(QPen(brown.darker(150), 1.4));
  p.setBrush(QColor(240, 235, 225));
  QPainterPath cup;
  cup.moveTo(6, 14);
  cup.lineTo(22, 14);
  cup.lineTo(20, 27);
  cup.lineTo(8, 27);
  cup.closeSubpath();
  p.drawPath(cup);
  p.setBrush(Qt::NoBrush);
  // Half an ellipse from the bottom through the right to the top: the handle, open towards the
  // cup.
  p.drawArc(QRectF(18, 16, 8, 7), -90 * 16, 180 * 16);
  p.setBrush(brown);
  p.drawRect(QRectF(7.5, 15.5, 13, 3));
  p.setPen(QPen(QColor(120, 120, 140), 1.4));
  p.setBrush(Qt::NoBrush);
  for (double x : {10.0, 14.0, 18.0}) {
    QPainterPath steam;
    steam.moveTo(x, 12);
    // The two control points lie on opposite sides of x, which bends the line into an S.
    steam.cubicTo(x - 2.5, 9, x + 2.5, 7, x, 3);
    p.drawPath(steam);
  }
}

void DrawPower(QPainter& p) {
  const QColor red(200, 40, 40);
  p.setPen(Qt::NoPen);
  p.setBrush(red);
  p.drawEllipse(QRectF(2, 2, 28, 28));
  p.setPen(QPen(Qt::white, 3.0, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  // The arc starts at 120 degrees and sweeps 300, ending at 60. The gap of 60 degrees is centred
  // on the top, where the vertical stroke passes through.
  p.drawArc(QRectF(9, 9.5, 14, 14), 120 * 16, 300 * 16);
  p.drawLine(QPointF(16, 6.5), QPointF(16, 15));
}

void DrawPicture(QPainter& p) {
  p.setPen(QPen(QColor(60, 60, 60), 1.4));
  p.setBrush(QColor(170, 215, 255));
  p.drawRect(QRectF(2, 4, 22, 18));
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 200, 40));
  p.drawEllipse(QPointF(18, 9), 2.5, 2.5);
  p.setBrush(QColor(60, 150, 60));
  p.drawPolygon(QPolygonF({QPointF(3, 21), QPointF(10, 11), QPointF(16, 21)}));
}

void DrawBox(QPainter& p) {
  p.setPen(QPen(QColor(110, 70, 20), 1.4));
  p.setBrush(QColor(215, 170, 100));
  p.drawRect(QRectF(3, 9, 20, 16));
  p.drawLine(QPointF(3, 13), QPointF(23, 13));
  p.setBrush(QColor(190, 140, 70));
  p.drawPolygon(QPolygonF({QPointF(3, 9), QPointF(7, 4), QPointF(27, 4), QPointF(23, 9)}));
}

// Draws the glyph afresh for every size asked, so a 2x screen gets a
// picture of twice the pixels, not a small one blown up.
class TGlyphEngine : public QIconEngine {
 public:
  explicit TGlyphEngine(TGlyph glyph) : glyph_(glyph) {}

  // The picture is asked for in device pixels and then marked with the ratio, so it covers the
  // logical size again: a 32 x 32 rectangle at ratio 2 gets 64 x 64 pixels. Without the mark it
  // would be drawn twice too large.
  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    const qreal ratio = painter->device()->devicePixelRatioF();
    QPixmap picture = pixmap(rect.size() * ratio, mode, state);
    picture.setDevicePixelRatio(ratio);
    painter->drawPixmap(rect.topLeft(), picture);
  }

  // Glyphs are square, so the shorter side decides: 48 x 32 gives 32 x 32.
  QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
    const int side = std::min(size.width(), size.height());
    return {side, side};
  }

  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    QPixmap picture = DrawGlyph(glyph_, actualSize(size, mode, state).width());
    if (mode == QIcon::Normal) return picture;
    // Disabled and selected looks as the style makes them from the normal one.
    QStyleOption option;
    option.palette = QApplication::palette();
    return QApplication::style()->generatedIconPixmap(mode, picture, &option);
  }

  // The caller owns the copy; the glyph is all the state there is to carry over.
  QIconEngine* clone() const override { return new TGlyphEngine(glyph_); }
  QString key() const override { return QStringLiteral("TGlyphEngine"); }

 private:
  TGlyph glyph_;
};

}  // namespace

QString GlyphThemeName(TGlyph glyph) {
  switch (glyph) {
    case TGlyph::Connect:
      return QStringLiteral("network-transmit-receive");
    case TGlyph::Disconnect:
      return QStringLiteral("network-offline");
    case TGlyph::Settings:
      return QStringLiteral("preferences-system");
    case TGlyph::Update:
      return QStringLiteral("view-refresh");
    case TGlyph::Recompile:
      return QStringLiteral("system-run");
    case TGlyph::Exit:
      return QStringLiteral("application-exit");
    case TGlyph::Install:
      return QStringLiteral("document-send");
    case TGlyph::DownloadScreen:
      return QStringLiteral("image-x-generic");
    case TGlyph::DownloadGame:
      return QStringLiteral("document-save");
  }
  return {};
}

QPixmap DrawGlyph(TGlyph glyph, int size) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  // Maps the 32-unit grid to the asked size, so the coordinates below hold for every size: 64
  // pixels give a factor of 2. kGrid is a double, which keeps the fraction for sizes such as 40.
  p.scale(size / kGrid, size / kGrid);
  switch (glyph) {
    case TGlyph::Connect:
    case TGlyph::Disconnect: {
      DrawPhone(p, QRectF(4, 3, 13, 26));
      const bool connect = glyph == TGlyph::Connect;
      p.setPen(QPen(connect ? QColor(30, 160, 60) : QColor(200, 40, 40), 3.0, Qt::SolidLine, Qt::RoundCap));
      if (connect) {
        p.drawLine(QPointF(20, 12), QPointF(29, 12));
        p.drawLine(QPointF(26, 9), QPointF(29, 12));
        p.drawLine(QPointF(20, 20), QPointF(29, 20));
        p.drawLine(QPointF(20, 20), QPointF(23, 23));
      } else {
        p.drawLine(QPointF(20, 11), QPointF(29, 20));
        p.drawLine(QPointF(29, 11), QPointF(20, 20));
      }
      break;
    }
    case TGlyph::Settings:
      DrawGear(p, QPointF(16, 16), 13, QColor(150, 155, 170));
      break;
    case TGlyph::Update:
      DrawRefresh(p);
      break;
    case TGlyph::Recompile:
      DrawCup(p);
      break;
    case TGlyph::Exit:
      DrawPower(p);
      break;
    case TGlyph::Install:
      DrawPhone(p, QRectF(15, 5, 13, 25));
      DrawArrowDown(p, QPointF(8, 24), 18, QColor(40, 170, 70));
      break;
    case TGlyph::DownloadScreen:
      DrawPicture(p);
      // Drawn after the picture so that the arrow lies on top of its lower right corner.
      DrawArrowDown(p, QPointF(25, 30), 13, QColor(40, 110, 210));
      break;
    case TGlyph::DownloadGame:
      DrawBox(p);
      DrawArrowDown(p, QPointF(25, 30), 13, QColor(40, 110, 210));
      break;
  }
  return pixmap;
}

QIcon GlyphIcon(TGlyph glyph) {
  QIcon themed = QIcon::fromTheme(GlyphThemeName(glyph));
  if (!themed.isNull()) return themed;
  // QIcon takes ownership of the engine.
  return QIcon(new TGlyphEngine(glyph));
}

// The pixmap gets its ratio before the painter opens on it, so all drawing below is in logical
// units: 300 x 40 at ratio 2 is a pixmap of 600 x 80 pixels, still drawn as 300 x 40.
QPixmap DrawLogo(QSize size, qreal pixelRatio) {
  QPixmap pixmap(size * pixelRatio);
  pixmap.setDevicePixelRatio(pixelRatio);
  pixmap.fill(Qt::transparent);
  const int width = size.width(), height = size.height();
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient g(0, 0, width, 0);
  g.setColorAt(0, QColor(20, 50, 110));
  g.setColorAt(1, QColor(70, 140, 220));
  p.setPen(Qt::NoPen);
  p.setBrush(g);
  p.drawRoundedRect(QRectF(0.5, 0.5, width - 1, height - 1), 6, 6);
  QFont font(QStringLiteral("Verdana"));
  font.setFamilies({QStringLiteral("Verdana"), QStringLiteral("DejaVu Sans")});
  font.setBold(true);
  // Multiplied before dividing because these are integers: a height of 40 gives 22 pixels here and
  // 12 for the smaller text, while 11 / 20 alone would be 0.
  font.setPixelSize(height * 11 / 20);
  p.setFont(font);
  p.setPen(Qt::white);
  p.drawText(QRectF(12, 0, width - 12, height), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Tellurin"));
  font.setBold(false);
  font.setPixelSize(height * 6 / 20);
  p.setFont(font);
  p.setPen(QColor(220, 235, 255));
  p.drawText(QRectF(0, 0, width - 12, height), Qt::AlignVCenter | Qt::AlignRight,
             QStringLiteral("Java игры для SGH"));
  return pixmap;
}
