// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/WindowStyle.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QScreen>
#include <QStringList>
#include <QTranslator>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The design's font: 8.25 points, 11 pixels at 96 dots per inch.
constexpr double kDesignPoints = 8.25;
constexpr double kDesignPixels = 11.0;
// A desktop font up to this size keeps the design's; a larger one grows the
// windows' font by as much.
constexpr double kUsualDesktopPoints = 10.0;

// Dots per inch fonts are drawn at (QT_FONT_DPI, the desktop's font DPI).
double FontDpi() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->logicalDotsPerInchY() : 96.0;
}

double DesktopFontGrowth() {
  const QFont desktop = QGuiApplication::font();
  // A desktop font may be given in pixels.
  const double points =
      desktop.pointSizeF() > 0 ? desktop.pointSizeF() : desktop.pixelSize() * 72.0 / FontDpi();
  return std::max(1.0, points / kUsualDesktopPoints);
}

double Luminance(const QColor& color) {
  const auto channel = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
  return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) + 0.0722 * channel(color.blueF());
}

// A colour with alpha as it shows over an opaque background.
QColor Over(const QColor& color, const QColor& background) {
  const double a = color.alphaF();
  return QColor::fromRgbF(static_cast<float>(color.redF() * a + background.redF() * (1 - a)),
                          static_cast<float>(color.greenF() * a + background.greenF() * (1 - a)),
                          static_cast<float>(color.blueF() * a + background.blueF() * (1 - a)));
}

// What the guidelines ask of large text, enough for a hint.
constexpr double kHintContrast = 3.0;

void MendHintColour(QWidget* window) {
  // Back to the desktop's own first: a hint mended for a dark scheme does
  // not read under a light one.
  window->setPalette(QPalette());
  QPalette palette = window->palette();
  bool mended = false;
  for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
    const QColor base = palette.color(group, QPalette::Base);
    if (ContrastRatio(Over(palette.color(group, QPalette::PlaceholderText), base), base) >= kHintContrast)
      continue;
    QColor hint = palette.color(group, QPalette::Text);
    hint.setAlphaF(0.6F);
    palette.setColor(group, QPalette::PlaceholderText, hint);
    mended = true;
  }
  if (mended) window->setPalette(palette);
}

// Mends the window's hint colour again whenever the desktop's palette
// changes (a switch between light and dark while the program runs).
class THintColourKeeper : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::ApplicationPaletteChange && watched == parent())
      MendHintColour(static_cast<QWidget*>(watched));
    return false;
  }
};

}  // namespace

QFont WindowFont(bool bold) {
  QFont font(QStringLiteral("Verdana"));
  font.setFamilies({QStringLiteral("Verdana"), QStringLiteral("DejaVu Sans"), QStringLiteral("Sans Serif")});
  font.setPointSizeF(kDesignPoints * DesktopFontGrowth());
  font.setBold(bold);
  return font;
}

double DesignScale() {
  const double pixels = WindowFont().pointSizeF() * FontDpi() / 72.0;
  return std::max(1.0, pixels / kDesignPixels);
}

int Scaled(int designPixels) { return static_cast<int>(std::lround(designPixels * DesignScale())); }

QSize Scaled(QSize design) { return {Scaled(design.width()), Scaled(design.height())}; }

QRect Scaled(const QRect& design) {
  // Edges scaled, not the size, so that neighbours stay as far apart.
  const int left = Scaled(design.left()), top = Scaled(design.top());
  return {left, top, Scaled(design.left() + design.width()) - left,
          Scaled(design.top() + design.height()) - top};
}

double ContrastRatio(const QColor& a, const QColor& b) {
  const double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

void KeepHintColourReadable(QWidget* window) {
  MendHintColour(window);
  window->installEventFilter(new THintColourKeeper(window));
}

// Finds the smallest shift that fits: 2147483647 gives 0, and 2147483648, one more, gives 1.
int ProgressShift(qint64 maximum) {
  int shift = 0;
  while ((maximum >> shift) > std::numeric_limits<int>::max()) ++shift;
  return shift;
}

bool LoadQtTranslations(QCoreApplication& app) {
  auto* translator = new QTranslator(&app);
  if (!translator->load(QStringLiteral("qtbase_ru"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return false;
  }
  return QCoreApplication::installTranslator(translator);
}
