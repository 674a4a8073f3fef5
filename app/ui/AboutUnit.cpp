// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/AboutUnit.h"

#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include "binding/PluginBinding.h"
#include "ui/MainUnit.h"
#include "ui/WindowStyle.h"

namespace {

// Lays out a fixed-size dialog in design coordinates passed through Scaled, then fills four labels
// with facts read from the main window and the plug-in. The constructor makes the labels and the
// two framed texts first and calls FormCreate last, because ShowFacts writes into labels that must
// already exist. The facts are read once per dialog object: ShowFacts is private and runs from the
// constructor, so a dialog kept open does not follow a later change of the catalogue.
QGroupBox* TextGroup(QWidget* parent, const char* name, const QString& title, const QString& text, int y,
                     int h, bool wrap) {
  auto* group = new QGroupBox(title, parent);
  group->setObjectName(QString::fromLatin1(name));
  group->setGeometry(Scaled(QRect(10, y, 420, h)));
  group->setFont(WindowFont(true));
  auto* memo = new QPlainTextEdit(text, group);
  memo->setObjectName(QString::fromLatin1(name) + QStringLiteral("Text"));
  memo->setReadOnly(true);
  memo->setFrameShape(QFrame::NoFrame);
  memo->setFont(WindowFont());
  memo->setStyleSheet(QStringLiteral("QPlainTextEdit { background: palette(window); }"));
  // With both scroll bars off nothing shows that a text runs past its box, so a longer text needs
  // a larger h from the caller.
  memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The memo leaves 8 units at each side (420 - 2 * 8 = 404), 20 above for the title and 6 below:
  // h = 116 gives a memo 90 high.
  memo->setGeometry(Scaled(QRect(8, 20, 404, h - 26)));
  if (!wrap) memo->setLineWrapMode(QPlainTextEdit::NoWrap);
  memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  return group;
}

}  // namespace

TAboutForm::TAboutForm(TMainForm* main) : QDialog(main) {
  setObjectName(QStringLiteral("AboutForm"));
  setWindowTitle(QStringLiteral("О программе..."));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  setFixedSize(Scaled(QSize(440, 326)));
  setFont(WindowFont());

  // Each row holds the address of a label member, so the loop can store the new widget in it. Rows
  // run from top to bottom, which puts Label3 above Label2.
  const struct {
    QLabel** label;
    const char* name;
    int y;
    bool bold;
  } rows[] = {{&Label1, "Label1", 10, true},
              {&Label3, "Label3", 32, false},
              {&Label2, "Label2", 54, false},
              {&Label4, "Label4", 76, false}};
  for (const auto& row : rows) {
    *row.label = new QLabel(this);
    (*row.label)->setObjectName(QString::fromLatin1(row.name));
    (*row.label)->setGeometry(Scaled(QRect(10, row.y, 420, 20)));
    (*row.label)->setFont(WindowFont(row.bold));
  }
  TextGroup(this, "GroupBox1", QStringLiteral("Что это такое?"),
            QStringLiteral("Программа предназначена для удобной работы с Java приложениями. "
                           "Она позволяет увидеть скриншот приложения, его описание и размер "
                           "ещё до того, как оно будет закачано в телефон. Всё, что вы делаете "
                           "с её помощью, вы делаете на свой страх и риск."),
            104, 116, true);
  TextGroup(this, "GroupBox2", QStringLiteral("Поддерживаемые модели телефонов"),
            QStringLiteral("SAMSUNG SGH-X100, SGH-X600, SGH-E100, SGH-X100A, SGH-E700, \n"
                           "SGH-E800, SGH-E820"),
            226, 62, false);
  // The vertical places are worked out by hand with gaps of 6: the second group ends at 226 + 62 =
  // 288, the button takes 294 to 320, and the window ends at 326.
  Button1 = new QPushButton(QStringLiteral("OK"), this);
  Button1->setObjectName(QStringLiteral("Button1"));
  Button1->setGeometry(Scaled(QRect(180, 294, 80, 26)));
  Button1->setDefault(true);
  connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
  // Needs the size fixed above, since rect().center() is half of it.
  if (main) move(main->geometry().center() - rect().center());
  FormCreate(main);
}

void TAboutForm::ShowFacts(TMainForm* main) {
  Label1->setText(main->windowTitle());
  // The version the plug-in gave at its load; none while no plug-in is loaded.
  Label3->setText(PluginLibrary() ? QString::fromStdString(PluginVersion()) : QString());
  Label2->setText(QStringLiteral("Всего в базе игр: ") + QString::number(main->GameCount));
  Label4->setText(QStringLiteral("Версия базы: ") + main->BaseVersion);
}
