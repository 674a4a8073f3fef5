// SPDX-License-Identifier: GPL-2.0-or-later
// A second X client that drags files, as a file manager does: its window
// shows, prints the middle of itself on standard output ("X Y"), starts a
// drag of the files of its command line at the first press of the mouse
// button in it, and prints "dropped" or "ignored" when the drag ends.  It
// keeps running, the owner of the dragged data, until it is stopped: the
// window dropped on asks for the files after the drop.
#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <QWindow>

#include <cstdio>

namespace {

class TDragWindow : public QWidget {
 public:
  explicit TDragWindow(QList<QUrl> urls) : urls_(std::move(urls)) {}

 protected:
  void mousePressEvent(QMouseEvent*) override {
    auto* drag = new QDrag(this);
    auto* data = new QMimeData;
    data->setUrls(urls_);
    drag->setMimeData(data);
    const Qt::DropAction done = drag->exec(Qt::CopyAction);
    std::printf("%s\n", done == Qt::CopyAction ? "dropped" : "ignored");
    std::fflush(stdout);
  }

 private:
  QList<QUrl> urls_;
};

}  // namespace

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QList<QUrl> urls;
  for (const QString& file : QApplication::arguments().mid(1)) urls << QUrl::fromLocalFile(file);
  TDragWindow window(urls);
  window.setWindowFlags(Qt::Window | Qt::WindowStaysOnTopHint);
  window.setGeometry(30, 30, 120, 120);
  window.show();
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (!window.windowHandle() || !window.windowHandle()->isExposed()) return;
    poll.stop();
    const QPoint middle = window.mapToGlobal(window.rect().center());
    std::printf("%d %d\n", middle.x(), middle.y());
    std::fflush(stdout);
  });
  poll.start(20);
  return QApplication::exec();
}
