#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <memory>

#include "Zorvik/QtUi.h"
#include "Zorvik/SettingsDialogQt.h"

namespace zorvik_ui {
namespace {

QString Q(const char* utf8) { return QString::fromUtf8(utf8); }

QLabel* MakeLabel(QWidget* parent, const char* name, const char* caption, int x, int y, int w, int h) {
  auto* l = new QLabel(Q(caption), parent);
  l->setObjectName(QLatin1String(name));
  l->setGeometry(x, y, w, h);
  return l;
}

QComboBox* MakeList(QWidget* parent, const char* name, const std::vector<std::string>& items, int index,
                    int x, int y) {
  auto* c = new QComboBox(parent);
  c->setObjectName(QLatin1String(name));
  c->setEditable(false);
  for (const std::string& s : items) c->addItem(QString::fromStdString(s));
  c->setCurrentIndex(index >= 0 && index < static_cast<int>(items.size()) ? index : -1);
  c->setGeometry(x, y, 64, c->sizeHint().height());
  return c;
}

QCheckBox* MakeBox(QWidget* parent, const char* name, const char* caption, bool checked, int y) {
  auto* b = new QCheckBox(Q(caption), parent);
  b->setObjectName(QLatin1String(name));
  b->setChecked(checked);
  b->setGeometry(8, y, 144, 17);
  return b;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const char* caption, int x, int y) {
  auto* b = new QPushButton(Q(caption), parent);
  b->setObjectName(QLatin1String(name));
  b->setAutoDefault(false);
  b->setGeometry(x, y, 73, b->sizeHint().height());
  return b;
}

}  // namespace

QDialog* BuildSettingsDialog(const TSettingsDialogContent& content, TSettingsDialogOk onOk,
                             TSettingsDialogRun* run) {
  auto* form = new QDialog(nullptr, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                                        Qt::MSWindowsFixedSizeDialogHint);
  form->setObjectName(QLatin1String("SettingsForm"));
  form->setWindowTitle(Q("Настройки"));
  QFont font = form->font();
  font.setPixelSize(11);
  form->setFont(font);
  form->setFixedSize(168, 252);

  MakeLabel(form, "Label1", "COM порт:", 8, 12, 64, 17);
  MakeLabel(form, "Label2", "Скорость:", 8, 36, 64, 17);
  QComboBox* ports = MakeList(form, "ComboBox1", content.Ports, content.PortIndex, 72, 8);
  QComboBox* speeds = MakeList(form, "ComboBox2", content.Speeds, content.SpeedIndex, 72, 32);
  const TSettingsBoxes& b = content.Boxes;
  QCheckBox* pims = MakeBox(form, "CheckBox1", "Режим работы PIMS&&FM", b.PIMS, 56);
  QCheckBox* mode = MakeBox(form, "CheckBox2", "Новый режим работы", b.NewFMMode, 72);
  QCheckBox* bmpAni = MakeBox(form, "CheckBox3", "Авто bmp -> ani", b.AutoBmpAni, 88);
  QCheckBox* aniBmp = MakeBox(form, "CheckBox4", "Авто ani -> bmp", b.AutoAniBmp, 104);
  QCheckBox* mmfMel = MakeBox(form, "CheckBox5", "Авто mmf -> mel", b.AutoMmfMel, 120);
  QCheckBox* melMmf = MakeBox(form, "CheckBox6", "Авто mel -> mmf", b.AutoMelMmf, 136);
  QCheckBox* hidden = MakeBox(form, "CheckBox7", "Компил. скрытую java", b.AddHiddenMidlets, 152);
  QPushButton* ok = MakeButton(form, "Button1", "ОК", 8, 172);
  QPushButton* cancel = MakeButton(form, "Button2", "Отмена", 88, 172);

  auto* panel = new QFrame(form);
  panel->setObjectName(QLatin1String("Panel1"));
  panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  panel->setGeometry(8, 204, 152, 40);
  QLabel* about = MakeLabel(panel, "Label3", "Zorvik Plugin v1.4", 8, 4, 136, 34);
  about->setAlignment(Qt::AlignCenter);

  QObject::connect(ok, &QPushButton::clicked, form, [=, onOk = std::move(onOk)] {
    TSettingsDialogChoice choice;
    choice.PortText = ports->currentText().toStdString();
    choice.SpeedText = speeds->currentText().toStdString();
    choice.Boxes = {pims->isChecked(),   mode->isChecked(),   bmpAni->isChecked(), aniBmp->isChecked(),
                    mmfMel->isChecked(), melMmf->isChecked(), hidden->isChecked()};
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
