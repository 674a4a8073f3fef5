// SPDX-License-Identifier: GPL-2.0-or-later
// Every text the sources mark for translation is translated in every shipped
// language: lupdate runs over the sources into a copy of each .ts file, so a
// text added to the code without its translation fails here.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QXmlStreamReader>

namespace {

// Runs lupdate for each domain over a scratch copy of each of its .ts files, then reads the copy
// back and checks its messages. A source text the file lacks is added to the copy as unfinished,
// which is how a missing translation shows. ReadMessages flattens the XML into Message records,
// and Placeholders reduces both texts to their markers for comparison. The files in TS_FOLDER are
// only read.
struct TranslatedDomain {
  const char* Name;
  const char* SourceList;
};
#include "TranslatedDomains.inc"

struct Message {
  QString Context, Source, Translation;
  bool Finished = true;
};

// Relies on document order: a context's name comes before its messages, and a message element
// before its source and translation, which fill the record pushed last.
std::vector<Message> ReadMessages(const QString& Path) {
  QFile File(Path);
  EXPECT_TRUE(File.open(QIODevice::ReadOnly)) << Path.toStdString();
  QXmlStreamReader Xml(&File);
  std::vector<Message> Messages;
  QString Context;
  while (!Xml.atEnd()) {
    if (Xml.readNext() != QXmlStreamReader::StartElement) continue;
    if (Xml.name() == u"name") Context = Xml.readElementText();
    if (Xml.name() == u"message") Messages.push_back({Context, {}, {}, true});
    if (Xml.name() == u"source") Messages.back().Source = Xml.readElementText();
    if (Xml.name() == u"translation") {
      // Qt gives a translation a type such as "unfinished" or "vanished"; a finished one has no
      // type attribute.
      Messages.back().Finished = Xml.attributes().value(QStringLiteral("type")).isEmpty();
      Messages.back().Translation = Xml.readElementText();
    }
  }
  EXPECT_FALSE(Xml.hasError()) << Path.toStdString() << ": " << Xml.errorString().toStdString();
  return Messages;
}

// A set, so order and repetition do not count: "%1 of %2" agrees with "%2: %1, %1", but not with
// "%1".
QSet<QString> Placeholders(const QString& Text) {
  QSet<QString> Found;
  static const QRegularExpression Marker(QStringLiteral("%[1-9]"));
  for (const auto& Match : Marker.globalMatch(Text)) Found.insert(Match.captured());
  return Found;
}

std::string Show(const Message& M) {
  return (M.Context + QStringLiteral(": «") + M.Source + QStringLiteral("»")).toStdString();
}

TEST(Translations, EveryMarkedTextIsTranslatedWithItsPlaceholders) {
  int Files = 0;
  for (const TranslatedDomain& Domain : TranslatedDomains) {
    const QString Prefix = QString::fromUtf8(Domain.Name) + u'_';
    for (const QString& Name : QDir(QStringLiteral(TS_FOLDER)).entryList({Prefix + QStringLiteral("*.ts")})) {
      ++Files;
      QTemporaryDir Work;
      const QString Copy = Work.filePath(Name);
      ASSERT_TRUE(QFile::copy(QStringLiteral(TS_FOLDER "/") + Name, Copy));
      QStringList Arguments;
      for (const char* Option : LupdateOptions) Arguments << QString::fromUtf8(Option);
      // The "@" makes lupdate read the names of the sources from the list file.
      Arguments << u'@' + QString::fromUtf8(Domain.SourceList) << QStringLiteral("-ts") << Copy;
      QProcess Lupdate;
      Lupdate.start(QStringLiteral(LUPDATE), Arguments);
      ASSERT_TRUE(Lupdate.waitForFinished(120000));
      ASSERT_EQ(Lupdate.exitCode(), 0) << Lupdate.readAllStandardError().toStdString();

      const std::vector<Message> Messages = ReadMessages(Copy);
      EXPECT_FALSE(Messages.empty()) << Name.toStdString() << " holds no text";
      for (const Message& M : Messages) {
        EXPECT_TRUE(M.Finished && !M.Translation.isEmpty())
            << Name.toStdString() << " lacks " << Show(M)
            << " (cmake --build build --target update_translations)";
        // An unfinished message has already failed above; comparing its placeholders would report
        // it twice.
        if (M.Finished) {
          EXPECT_EQ(Placeholders(M.Source), Placeholders(M.Translation))
              << Name.toStdString() << " changes the placeholders of " << Show(M);
        }
      }
    }
  }
  // With no .ts file found the loops check nothing, and the test would pass without this.
  EXPECT_GT(Files, 0);
}

}  // namespace
