// SPDX-License-Identifier: GPL-2.0-or-later
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "Zorvik/QtUi.h"
#include "Zorvik/SettingsDialogQt.h"
#include "platform/Translation.h"

namespace zorvik_ui {
namespace {

// A text in the plug-in's language (the lookup it set, never the host's
// translators); named so that lupdate finds the texts.
QString Translate(const char* context, const char* source) {
  return QString::fromStdString(platform::Translate(context, source));
}

template <class W>
W* Named(W* w, const char* name) {
  w->setObjectName(QLatin1String(name));
  return w;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& caption) {
  return Named(new QLabel(caption, parent), name);
}

QComboBox* MakeList(QWidget* parent, const char* name, const std::vector<std::string>& items, int index) {
  auto* c = Named(new QComboBox(parent), name);
  c->setEditable(false);
  for (const std::string& s : items) c->addItem(QString::fromStdString(s));
  c->setCurrentIndex(index >= 0 && index < static_cast<int>(items.size()) ? index : -1);
  return c;
}

QCheckBox* MakeBox(QWidget* parent, const char* name, const QString& caption, bool checked) {
  auto* b = Named(new QCheckBox(caption, parent), name);
  b->setChecked(checked);
  return b;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption) {
  auto* b = Named(new QPushButton(caption, parent), name);
  b->setAutoDefault(false);
  return b;
}

// The widest text a control shows, in its font: its caption, or its longest item.
int TextWidth(const QWidget* w) {
  const QFontMetrics fm = w->fontMetrics();
  if (auto* b = qobject_cast<const QAbstractButton*>(w))
    return fm.size(Qt::TextShowMnemonic, b->text()).width();
  if (auto* l = qobject_cast<const QLabel*>(w)) return fm.horizontalAdvance(l->text());
  int widest = 0;
  if (auto* c = qobject_cast<const QComboBox*>(w))
    for (int i = 0; i < c->count(); ++i) widest = std::max(widest, fm.horizontalAdvance(c->itemText(i)));
  return widest;
}

// The room the style leaves for a control's text at its present size.
QRect TextRoom(const QWidget* w) {
  const QStyle* style = w->style();
  if (auto* c = qobject_cast<const QComboBox*>(w)) {
    QStyleOptionComboBox opt;
    opt.initFrom(c);
    opt.editable = c->isEditable();
    return style->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, c);
  }
  if (auto* b = qobject_cast<const QAbstractButton*>(w)) {
    QStyleOptionButton opt;
    opt.initFrom(b);
    opt.text = b->text();
    const bool box = qobject_cast<const QCheckBox*>(b);
    return style->subElementRect(box ? QStyle::SE_CheckBoxContents : QStyle::SE_PushButtonContents, &opt, b);
  }
  return w->contentsRect();
}

// The size a control needs at its font: its text in the room the style leaves
// for it (measured at the present size), a check box's indicator too.
QSize NeededSize(const QWidget* w) {
  const QRect room = TextRoom(w);
  QSize need(TextWidth(w) + w->width() - room.width(),
             w->fontMetrics().height() + w->height() - room.height());
  if (qobject_cast<const QCheckBox*>(w))
    need.rheight() = std::max(need.height(), w->style()->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, w));
  return need;
}

// The design's places were made for an 8-point system font. At the font in
// use the whole design is scaled by the one factor at which every control
// holds its text, so positions, order and alignment stay as designed. A
// control of natural height keeps it; its design height is the room down to
// the next row.
class TDesignLayout {
 public:
  enum THeight { Fixed, Natural };

  template <class W>
  W* Place(W* control, QRect design, THeight height = Fixed) {
    places_.push_back({control, design, height == Natural});
    return control;
  }

  void Apply(QWidget* form, QSize designClient) {
    const double factor = Factor();
    for (const TPlace& p : places_) {
      QRect r = Scaled(p.design, factor);
      if (p.naturalHeight) r.setHeight(p.control->sizeHint().height());
      p.control->setGeometry(r);
    }
    form->setFixedSize(Scaled(QRect(QPoint(0, 0), designClient), factor).size());
  }

 private:
  struct TPlace {
    QWidget* control;
    QRect design;
    bool naturalHeight;
  };

  static int Scaled(int designPx, double factor) { return static_cast<int>(std::lround(designPx * factor)); }
  // Edges are scaled rather than sizes, so that edges the design lines up
  // stay lined up.
  static QRect Scaled(const QRect& r, double factor) {
    const int left = Scaled(r.x(), factor), top = Scaled(r.y(), factor);
    return {left, top, Scaled(r.x() + r.width(), factor) - left, Scaled(r.y() + r.height(), factor) - top};
  }

  // The smallest factor, at least 1, at which every control holds its text;
  // one pixel spare for the rounding of the edges.
  double Factor() const {
    double factor = 1.0;
    auto need = [&factor](int needed, int design) { factor = std::max(factor, (needed + 1.0) / design); };
    for (const TPlace& p : places_) {
      p.control->ensurePolished();
      p.control->resize(p.design.size());
      const QSize needed = NeededSize(p.control);
      need(needed.width(), p.design.width());
      need(p.naturalHeight ? std::max(needed.height(), p.control->sizeHint().height()) : needed.height(),
           p.design.height());
    }
    return factor;
  }

  std::vector<TPlace> places_;
};

}  // namespace

QDialog* BuildSettingsDialog(const TSettingsDialogContent& content, TSettingsDialogOk onOk,
                             TSettingsDialogRun* run) {
  auto* form = new QDialog(nullptr, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                                        Qt::MSWindowsFixedSizeDialogHint);
  form->setObjectName(QLatin1String("SettingsForm"));
  form->setWindowTitle(Translate("Zorvik", "Настройки"));
  QFont font = form->font();
  font.setPixelSize(11);
  form->setFont(font);

  using L = TDesignLayout;
  L layout;
  layout.Place(MakeLabel(form, "Label1", Translate("Zorvik", "COM порт:")), {8, 12, 64, 17});
  layout.Place(MakeLabel(form, "Label2", Translate("Zorvik", "Скорость:")), {8, 36, 64, 17});
  QComboBox* ports = layout.Place(MakeList(form, "ComboBox1", content.Ports, content.PortIndex),
                                  {72, 8, 64, 24}, L::Natural);
  // The port items carry their device text: the open list is as wide as it.
  ports->view()->setMinimumWidth(ports->view()->sizeHintForColumn(0) + 8);
  QComboBox* speeds = layout.Place(MakeList(form, "ComboBox2", content.Speeds, content.SpeedIndex),
                                   {72, 32, 64, 24}, L::Natural);
  // The boxes stand one under another, 16 pixels apart, in the order of TSettingsBoxes.
  struct BoxRow {
    const char* name;
    const char* caption;
    bool TSettingsBoxes::*value;
  };
  static constexpr BoxRow kBoxRows[] = {
      {"CheckBox1", QT_TRANSLATE_NOOP("Zorvik", "Режим работы PIMS&&FM"), &TSettingsBoxes::PIMS},
      {"CheckBox2", QT_TRANSLATE_NOOP("Zorvik", "Новый режим работы"), &TSettingsBoxes::NewFMMode},
      {"CheckBox3", QT_TRANSLATE_NOOP("Zorvik", "Авто bmp -> ani"), &TSettingsBoxes::AutoBmpAni},
      {"CheckBox4", QT_TRANSLATE_NOOP("Zorvik", "Авто ani -> bmp"), &TSettingsBoxes::AutoAniBmp},
      {"CheckBox5", QT_TRANSLATE_NOOP("Zorvik", "Авто mmf -> mel"), &TSettingsBoxes::AutoMmfMel},
      {"CheckBox6", QT_TRANSLATE_NOOP("Zorvik", "Авто mel -> mmf"), &TSettingsBoxes::AutoMelMmf},
      {"CheckBox7", QT_TRANSLATE_NOOP("Zorvik", "Компил. скрытую java"), &TSettingsBoxes::AddHiddenMidlets},
  };
  std::vector<std::pair<QCheckBox*, bool TSettingsBoxes::*>> boxes;
  int boxTop = 56;
  for (const BoxRow& row : kBoxRows) {
    boxes.emplace_back(
        layout.Place(MakeBox(form, row.name, Translate("Zorvik", row.caption), content.Boxes.*row.value),
                     {8, boxTop, 144, 17}),
        row.value);
    boxTop += 16;
  }
  QPushButton* ok =
      layout.Place(MakeButton(form, "Button1", Translate("Zorvik", "ОК")), {8, 172, 73, 32}, L::Natural);
  QPushButton* cancel =
      layout.Place(MakeButton(form, "Button2", Translate("Zorvik", "Отмена")), {88, 172, 73, 32}, L::Natural);

  auto* panel = layout.Place(Named(new QFrame(form), "Panel1"), {8, 204, 152, 40});
  panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  QLabel* about = layout.Place(
      MakeLabel(panel, "Label3", QStringLiteral("Zorvik Plugin v" PROJECT_VERSION_TEXT)), {8, 4, 136, 34});
  about->setAlignment(Qt::AlignCenter);
  layout.Apply(form, {168, 252});
  QObject::connect(ok, &QPushButton::clicked, form, [=, onOk = std::move(onOk)] {
    TSettingsDialogChoice choice;
    choice.PortText = ports->currentText().toStdString();
    choice.SpeedText = speeds->currentText().toStdString();
    for (const auto& [box, value] : boxes) choice.Boxes.*value = box->isChecked();
    try {
      if (onOk) onOk(choice);
      run->okPressed = true;
    } catch (...) {
      run->failure = std::current_exception();
    }
    form->accept();
  });
  QObject::connect(cancel, &QPushButton::clicked, form, &QDialog::reject);
  return form;
}

}  // namespace zorvik_ui

bool RunQtSettingsDialog(const TSettingsDialogContent& content, const TSettingsDialogOk& onOk) {
  if (!zorvik_ui::EnsureGuiApplication()) return false;
  zorvik_ui::TSettingsDialogRun run;
  std::unique_ptr<QDialog> form(zorvik_ui::BuildSettingsDialog(content, onOk, &run));
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect frame = form->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    form->move(frame.topLeft());
  }
  form->exec();
  form->hide();
  form.reset();
  if (run.failure) std::rethrow_exception(run.failure);
  return run.okPressed;
}
