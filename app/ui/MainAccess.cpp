// SPDX-License-Identifier: GPL-2.0-or-later
// The main window with the keyboard alone and with a screen reader: a key
// for every command (the menus' own, the desktop's standard ones, F6..F8
// for the buttons under the details, Esc for Отмена), Tab through the
// search, the tree, the details, the buttons, the log and the toolbar, and a
// name and a description for every control.
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QStatusBar>
#include <QToolButton>
#include <QTreeWidget>

#include "ui/Access.h"
#include "ui/MainUnit.h"

namespace {

// A key that presses the button while it is shown, as a click does.
void PressWithKey(QAbstractButton* button, const QKeySequence& key) {
  auto* shortcut = new QShortcut(key, button);
  shortcut->setContext(Qt::WindowShortcut);
  QObject::connect(shortcut, &QShortcut::activated, button, [button] { button->animateClick(); });
  button->setToolTip(HintWithKeys(button->toolTip(), {key}));
}

}  // namespace

void TMainForm::BuildAccess() {
  N5->setShortcuts(DesignAndStandardKeys(N5->shortcut(), QKeySequence::Refresh));
  N7->setShortcuts(DesignAndStandardKeys(N7->shortcut(), QKeySequence::Quit));
  N8->setShortcuts(DesignAndStandardKeys(N8->shortcut(), QKeySequence::Preferences));
  Java2->setShortcuts({Java2->shortcut(), QKeySequence(Qt::Key_F9)});
  const std::pair<QToolButton*, QAction*> toolbar[] = {
      {SpeedButton4, N8}, {SpeedButton8, N5}, {SpeedButton5, Java2}, {SpeedButton7, N7}};
  for (const auto& [button, command] : toolbar)
    button->setToolTip(HintWithKeys(button->toolTip(), command->shortcuts()));
  ShowConnectCommand(ConnectHint(), N4);
  PressWithKey(SpeedButton1, QKeySequence(Qt::Key_F6));
  PressWithKey(SpeedButton2, QKeySequence(Qt::Key_F7));
  PressWithKey(SpeedButton3, QKeySequence(Qt::Key_F8));
  PressWithKey(CancelButton, QKeySequence(Qt::Key_Escape));

  // The scroll area only holds the design; the description can be read
  // with the cursor keys.
  findChild<QScrollArea*>(QStringLiteral("ClientScroll"))->setFocusPolicy(Qt::NoFocus);
  Memo1->setTextInteractionFlags(Memo1->textInteractionFlags() | Qt::TextSelectableByKeyboard);
  findChild<QLabel*>(QStringLiteral("Label5"))->setBuddy(Memo2);
  findChild<QLabel*>(QStringLiteral("Label9"))->setBuddy(Memo1);
  const QList<QWidget*> order = {SearchEdit,   TreeView1,    Memo2,        Memo1,       SpeedButton1,
                                 SpeedButton3, SpeedButton2, CancelButton, ComboBox,    SpeedButton6,
                                 SpeedButton4, SpeedButton8, SpeedButton5, SpeedButton7};
  for (qsizetype i = 1; i < order.size(); ++i) setTabOrder(order[i - 1], order[i]);
  TreeView1->setFocus();
  DescribeControls();
  AddMnemonics(this);
}

void TMainForm::DescribeControls() {
  // An empty name keeps the one the control has (a toolbar button's hint).
  const struct {
    QWidget* control;
    QString name, description;
  } controls[] = {
      {SpeedButton4, {}, tr("Открывает настройки: порт телефона, сервер обновлений, прокси")},
      {SpeedButton8, {}, tr("Загружает новую базу игр с сервера обновлений")},
      {SpeedButton5, {}, tr("Заново составляет список Java-приложений в телефоне")},
      {SpeedButton7, {}, tr("Закрывает программу")},
      {SpeedButton1, {}, tr("Закачивает выбранные игры в телефон")},
      {SpeedButton3, {}, tr("Загружает скриншот игры с сервера обновлений")},
      {SpeedButton2, {}, tr("Загружает файлы игры с сервера обновлений")},
      {CancelButton, tr("Отмена"), tr("Прерывает передачу в телефон")},
      {SearchEdit, tr("Поиск игры"),
       tr("Оставляет в каталоге игры, в названии которых есть набранный текст; Esc очищает поле")},
      {TreeView1, tr("Каталог игр"),
       tr("Модели телефонов, папки и игры; выбранные игры закачиваются в телефон клавишей F6")},
      {Memo2, tr("WAP ссылка"), tr("Адрес игры на сервере обновлений")},
      {Memo1, tr("Описание"), tr("Описание выбранной модели, папки или игры")},
      {GIFImage1, tr("Картинка"), tr("Скриншот игры или картинка модели и папки")},
      {ProgressBar1, tr("Ход передачи"), tr("Сколько передано из текущего файла")},
      {PhoneList, tr("Файлы Java в телефоне"), tr("Содержимое папки Java телефона")},
      {ComboBox, tr("Журнал"), tr("Сообщения программы, последнее сверху")},
      {StatusBar1, tr("Строка состояния"), tr("Соединение с телефоном и его данные")},
  };
  for (const auto& c : controls)
    Describe(c.control, c.name.isEmpty() ? c.control->accessibleName() : c.name, c.description);
  // The field's clear button, shown while it holds text.
  for (QToolButton* clear : SearchEdit->findChildren<QToolButton*>())
    Describe(clear, tr("Очистить поиск"), tr("Возвращает весь каталог"));
  const QString panelHints[] = {tr("Соединено ли с телефоном"), tr("Изготовитель подключённого телефона"),
                                tr("Модель подключённого телефона"),
                                tr("Серийный номер подключённого телефона"),
                                tr("Последнее сообщение модуля связи с телефоном")};
  for (int panel = 0; panel < panels_.size(); ++panel)
    Describe(panels_[panel], PanelReading(panel, PanelText(panel)), panelHints[panel]);
}

void TMainForm::ShowConnectCommand(const QString& hint, const QAction* command) {
  SpeedButton6->setToolTip(HintWithKeys(hint, command->shortcuts()));
  SpeedButton6->setAccessibleName(hint);
  SpeedButton6->setAccessibleDescription(tr("Соединяется с телефоном или отключается от него"));
}

QString TMainForm::PanelReading(int panel, const QString& text) {
  const QString captions[] = {tr("Соединение"), tr("Изготовитель"), tr("Модель"), tr("Серийный номер"),
                              tr("Модуль связи")};
  const QString& caption = captions[panel];
  return text.isEmpty() ? caption : tr("%1: %2").arg(caption, text);
}
