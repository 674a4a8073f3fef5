// SPDX-License-Identifier: GPL-2.0-or-later
// The main window on a real X server as a desktop with a dark colour
// scheme, a 16-point font and 200 % scale shows it (Qt's own KDE platform
// theme reads the scheme and the font): every text stands out of what is
// painted behind it, no control is smaller than its text needs, and the
// pictures have the screen's twice as many pixels.
#include <QAbstractButton>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QStyle>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <stdlib.h>

#include <fstream>
#include <map>
#include <set>

#include "UiFixture.h"

namespace ui_test {
namespace {

// Set before the application object is made, which reads them once.
struct TDarkLargeDesktop {
  TDarkLargeDesktop() {
    std::ifstream scheme(fs::path(TEST_SOURCE_DIR) / "tools/lib/dark-desktop.kdeglobals");
    std::ofstream(config / "kdeglobals")
        << scheme.rdbuf() << "\n[General]\nfont=DejaVu Sans,16,-1,5,50,0,0,0,0,0\n";
    setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
    setenv("QT_QPA_PLATFORMTHEME", "kde", 1);
    setenv("KDE_SESSION_VERSION", "5", 1);
    setenv("QT_SCALE_FACTOR", "2", 1);
  }
  testfiles::TempDir config;
};
const TDarkLargeDesktop kDesktop;

constexpr double kScale = 2.0;
// What accessibility guidelines ask of text, and of a hint in an empty field.
constexpr double kTextContrast = 4.5;
constexpr double kHintContrast = 3.0;

class DarkLargeDesktopTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    CopySample();
    WriteText1251(program / "Tellurin.ini", SettingsLines());
    Start();
    Select(QStringLiteral("SGH-X100/Аркады/Тетра"));
    form->Log(QStringLiteral("Строка журнала"));
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    // The desktop reached the window: the checks below are not idle.
    ASSERT_LT(form->palette().color(QPalette::Window).lightness(), 100);
    ASSERT_EQ(QApplication::font().pointSize(), 16);
    ASSERT_EQ(form->devicePixelRatio(), kScale);
  }

  // The pixels painted for `rect` of `widget`, as the user sees them: the
  // part of the window it lies in, grabbed whole (the client area may
  // reach past the screen and scroll).
  QImage Painted(QWidget* widget, const QRect& rect) {
    QWidget* part = widget;
    while (part->parentWidget() && part->objectName() != QLatin1String("ClientArea") &&
           part != form->menuBar() && part != form->StatusBar1)
      part = part->parentWidget();
    auto [grab, fresh] = grabs_.try_emplace(part);
    if (fresh) grab->second = part->grab().toImage();
    const QRect inPart(widget->mapTo(part, rect.topLeft()), rect.size());
    const QRect pixels(inPart.topLeft() * kScale, inPart.size() * kScale);
    return grab->second.copy(pixels);
  }

  // The contrast of the text in `rect` of `widget` against its background
  // (the colour most of the rectangle has): that of its most distinct pixel.
  double TextContrast(QWidget* widget, const QRect& rect) {
    const QImage image = Painted(widget, rect);
    std::map<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) ++counts[image.pixel(x, y)];
    if (counts.empty()) return 0;
    const QColor background = std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) {
                                return a.second < b.second;
                              })->first;
    double best = 1;
    for (const auto& [rgb, n] : counts) best = std::max(best, ContrastRatio(QColor(rgb), background));
    return best;
  }

  // Each shown text of the window: the widget, where its text is drawn, and
  // how much contrast it needs.
  struct TText {
    QWidget* widget;
    QRect rect;
    double needed;
    QString name;  // the control's, an item's or a menu's text
  };
  std::vector<TText> ShownTexts() {
    std::vector<TText> texts;
    const auto textBox = [](QWidget* w, const QString& text, Qt::Alignment align, QRect in) {
      return w->style()->itemTextRect(w->fontMetrics(), in, static_cast<int>(align), true, text);
    };
    for (QWidget* w : form->findChildren<QWidget*>()) {
      if (!w->isVisible() || !w->isEnabled()) continue;
      const QString name = w->objectName();
      if (auto* label = qobject_cast<QLabel*>(w); label && !label->text().isEmpty())
        texts.push_back(
            {w, textBox(w, label->text(), label->alignment(), label->contentsRect()), kTextContrast, name});
      if (auto* button = qobject_cast<QAbstractButton*>(w); button && !button->text().isEmpty())
        texts.push_back(
            {w, textBox(w, button->text(), Qt::AlignCenter, button->rect()), kTextContrast, name});
      if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        const bool hint = edit->text().isEmpty();
        if (!hint || !edit->placeholderText().isEmpty())
          texts.push_back(
              {w, edit->rect().adjusted(4, 4, -4, -4), hint ? kHintContrast : kTextContrast, name});
      }
      if (auto* combo = qobject_cast<QComboBox*>(w); combo && !combo->currentText().isEmpty())
        texts.push_back({w, combo->rect().adjusted(4, 4, -combo->height(), -4), kTextContrast, name});
      if (auto* memo = qobject_cast<QPlainTextEdit*>(w); memo && !memo->toPlainText().isEmpty())
        texts.push_back({memo->viewport(), memo->viewport()->rect(), kTextContrast, name});
    }
    QTreeWidget* tree = form->TreeView1;
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
      const QRect row = tree->visualItemRect(*it);
      if (row.isEmpty() || !tree->viewport()->rect().contains(row)) continue;
      const int width = tree->fontMetrics().horizontalAdvance((*it)->text(0)) + 8;
      texts.push_back({tree->viewport(),
                       QRect(row.left(), row.top() + 1, std::min(width, row.width()), row.height() - 2),
                       kTextContrast, (*it)->text(0)});
    }
    for (QAction* action : form->menuBar()->actions())
      texts.push_back(
          {form->menuBar(), form->menuBar()->actionGeometry(action), kTextContrast, action->text()});
    return texts;
  }

  std::map<QWidget*, QImage> grabs_;
};

TEST_F(DarkLargeDesktopTest, EveryTextStandsOutOfItsBackground) {
  std::set<QString> checked;
  for (const TText& text : ShownTexts()) {
    EXPECT_GE(TextContrast(text.widget, text.rect), text.needed) << text.name.toStdString();
    checked.insert(text.name);
  }
  // Captions, values, the tree (the shown game selected), the search hint,
  // the description, the log, the menus and the status bar.
  for (const char* name : {"Label1", "Label2", "Label11", "Тетра", "Аркады", "SearchEdit", "Memo2", "Memo1",
                           "ComboBox", "Файл", "StatusBar1Panel0"})
    EXPECT_TRUE(checked.count(QString::fromUtf8(name))) << name << " was not checked";
}

// The desktop turns light, then dark again, while the window is open.
TEST_F(DarkLargeDesktopTest, TheSearchHintReadsAfterEverySwitchOfTheDesktopsPalette) {
  const QPalette dark = QApplication::palette();
  const QPalette light = QApplication::style()->standardPalette();
  ASSERT_GT(light.color(QPalette::Base).lightness(), 200);
  for (const QPalette& desktop : {light, dark}) {
    QApplication::setPalette(desktop);
    QApplication::processEvents();
    grabs_.clear();
    EXPECT_EQ(form->SearchEdit->palette().color(QPalette::Base), desktop.color(QPalette::Base));
    EXPECT_GE(TextContrast(form->SearchEdit, form->SearchEdit->rect().adjusted(4, 4, -4, -4)), kHintContrast)
        << desktop.color(QPalette::Base).name().toStdString();
  }
}

TEST_F(DarkLargeDesktopTest, NoControlIsSmallerThanItsTextNeeds) {
  int labels = 0;
  for (QWidget* w : form->findChildren<QWidget*>()) {
    if (!w->isVisible()) continue;
    const bool text = qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w) ||
                      qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w);
    if (!text) continue;
    const QSize needed = w->minimumSizeHint();
    EXPECT_GE(w->width(), needed.width()) << w->objectName().toStdString();
    EXPECT_GE(w->height(), needed.height()) << w->objectName().toStdString();
    if (auto* label = qobject_cast<QLabel*>(w); label && !label->text().isEmpty()) {
      ++labels;
      const QSize drawn = label->fontMetrics().size(Qt::TextSingleLine, label->text());
      EXPECT_GE(label->contentsRect().width(), drawn.width()) << label->text().toStdString();
      EXPECT_GE(label->contentsRect().height(), drawn.height()) << label->text().toStdString();
    }
  }
  EXPECT_GE(labels, 10);
}

TEST_F(DarkLargeDesktopTest, PicturesHaveTheScreensPixels) {
  int icons = 0;
  for (QAbstractButton* button : form->findChildren<QAbstractButton*>()) {
    if (!button->isVisible() || button->icon().isNull()) continue;
    ++icons;
    const QPixmap drawn = button->icon().pixmap(button->iconSize(), button->devicePixelRatio());
    EXPECT_EQ(drawn.devicePixelRatio(), kScale) << button->objectName().toStdString();
    EXPECT_EQ(drawn.size(), button->iconSize() * kScale) << button->objectName().toStdString();
  }
  EXPECT_EQ(icons, 5);  // the toolbar's
  auto* logo = form->findChild<QLabel*>(QStringLiteral("Image1"));
  ASSERT_NE(logo, nullptr);
  EXPECT_EQ(logo->pixmap().devicePixelRatio(), kScale);
  EXPECT_EQ(logo->pixmap().size(), logo->size() * kScale);
}

}  // namespace
}  // namespace ui_test
