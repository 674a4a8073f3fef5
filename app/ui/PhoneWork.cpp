// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/PhoneWork.h"

#include <exception>
#include <utility>

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

void RunOffWindowThread(const std::function<void()>& call) {
  std::exception_ptr failure;
  QEventLoop loop;
  QThread* worker = QThread::create([&] {
    try {
      call();
    } catch (...) {
      failure = std::current_exception();
    }
  });
  // Queued behind every report the call posted, so those are shown first.
  QObject::connect(worker, &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
  worker->start();
  loop.exec();
  worker->wait();
  delete worker;
  if (failure) std::rethrow_exception(failure);
}

void OnWindowThread(QObject* context, std::function<void()> update) {
  if (QThread::currentThread() == context->thread()) {
    update();
    return;
  }
  QMetaObject::invokeMethod(context, std::move(update), Qt::QueuedConnection);
}
