// SPDX-License-Identifier: GPL-2.0-or-later
// Tellurin's main window: the catalogue tree, the details of the selected
// model, folder or game, the toolbar, menus, log box and status bar, and the
// phone commands (connect, disconnect, install, Java recompile).
#ifndef TELLURIN_UI_MAINUNIT_H
#define TELLURIN_UI_MAINUNIT_H

#include <cstdint>
#include <functional>
#include <memory>

#include <QMainWindow>
#include <QString>

#include "core/Catalogue.h"
#include "ui/GameChecks.h"

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QMovie;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QStatusBar;
class QTemporaryDir;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;
class TCommPortForm;
class TGameFactsPanel;
class TDesignArea;
class TTreeSearch;
class TUpdater;
class TUpdateView;
struct TUpdateSettings;
struct TGamePart;

// Proxy values the downloads use (set by the start-up reader and by a save
// in the settings window).
struct TProxyOptions {
  QString Host;
  int Port = 0;
  QString User;
  QString Password;
};

struct TMainFormOptions {
  // zorvik.so to load at start-up; empty: the one beside the executable.
  QString PluginPath;
};

class TMainForm : public QMainWindow {
  Q_OBJECT

 public:
  // Text of status panel 0 while no phone is connected.
  static QString NotConnectedText();
  // Hint of the connect / disconnect button while no phone is connected.
  static QString ConnectHint();

  explicit TMainForm(const TMainFormOptions& options = {}, QWidget* parent = nullptr);
  ~TMainForm() override;  // runs FormDestroy

  // Run-time fields.
  int GameCount = 0;
  int FolderCount = 0;
  QString ServerAddress;
  bool UpdateFolderPictures = false;
  std::uint8_t UpdateMode = 0;
  QString PhonePortName;
  int PortSpeed = 0;
  bool Working = false;
  QString BaseVersion;
  TProxyOptions Proxy;  // the download component's proxy values

  // The File and Screen values of the game shown last.
  QString CurrentGameFile;
  QString CurrentScreen;

  TCatalogue Catalogue;

  // Controls, by their designer names.
  QToolButton* SpeedButton1 = nullptr;  // install the shown game
  QToolButton* SpeedButton2 = nullptr;  // download the shown game
  QToolButton* SpeedButton3 = nullptr;  // download the shown screenshot
  QToolButton* SpeedButton4 = nullptr;  // settings
  QToolButton* SpeedButton5 = nullptr;  // Java recompile
  QToolButton* SpeedButton6 = nullptr;  // connect / disconnect
  QToolButton* SpeedButton7 = nullptr;  // end the program
  QToolButton* SpeedButton8 = nullptr;  // catalogue update
  QTreeWidget* TreeView1 = nullptr;
  QLineEdit* SearchEdit = nullptr;       // search of the tree (Ctrl+F)
  QLabel* Label2 = nullptr;              // name
  QLabel* Label4 = nullptr;              // size
  QLabel* Label6 = nullptr;              // file in transfer
  QLabel* Label8 = nullptr;              // sender
  QPlainTextEdit* Memo1 = nullptr;       // description
  QLineEdit* Memo2 = nullptr;            // WAP link
  TGameFactsPanel* GameFacts = nullptr;  // vendor, version, profile of the shown game
  QProgressBar* ProgressBar1 = nullptr;
  QPushButton* CancelButton = nullptr;  // shown while a phone transfer runs
  QWidget* Panel3 = nullptr;            // frame of the picture box
  QLabel* GIFImage1 = nullptr;          // the animated picture
  QListWidget* PhoneList = nullptr;
  QComboBox* ComboBox = nullptr;  // log box, newest line first
  QStatusBar* StatusBar1 = nullptr;
  QAction* N4 = nullptr;               // Файл / Соединиться с телефоном
  QAction* N10 = nullptr;              // Файл / Отключиться от телефона
  QAction* InstallFromDisk = nullptr;  // Файл / Установить с диска…
  QAction* N5 = nullptr;               // Файл / Обновить базу
  QAction* Java2 = nullptr;            // Файл / Перекомпилировать Java
  QAction* N7 = nullptr;               // Файл / Выход
  QAction* N8 = nullptr;               // Настройки / Настройки
  QAction* Java1 = nullptr;  // Настройки / Автоматическая компиляция Java
  QAction* N12 = nullptr;    // Помощь / О программе...
  QAction* N13 = nullptr;    // Помощь / История версий

  TCommPortForm* CommPortForm = nullptr;

  // The update and the two downloads; it also keeps the answers "Yes to
  // all" / "No to all" of the size question.
  TUpdater& Updater() { return *updater_; }
  // The settings the update and the downloads run with now.
  TUpdateSettings CurrentUpdateSettings() const;

  // Label2 := name, elided to fit, with the whole name as its tooltip.
  void SetNameText(const QString& name);
  QString NameText() const { return fullName_; }

  // Status bar panels 0..4.
  QString PanelText(int panel) const;
  void SetPanelText(int panel, const QString& text);
  bool PhoneConnected() const { return PanelText(0) != NotConnectedText(); }

  // Writes "time + text" at the top of the log box and shows it.
  void Log(const QString& text);
  // The same without changing the box's shown text.
  void LogQuietly(const QString& text);

  // Shows a picture file (animated GIFs play); throws TUiError when it
  // cannot be opened.
  void ShowPicture(const QString& path);

  // Program folder (the current folder) + relative name.
  static QString ProgramPath(const QString& relative);

  // Selects the tree node whose text path is given (top-level text first);
  // returns false when there is none.  For users of the window and tests.
  bool SelectNode(const QStringList& path);

  // The window's commands.
  // Creates the Base folders, loads the plug-in, reads the settings file
  // and loads the catalogue.
  void StartUp();
  // Unhooks the plug-in from the window and unloads it.
  void ReleasePlugin();
  // Shows what the tree's current node is: a model or folder, the news or
  // a game.
  void ShowSelectedNode();
  void ConnectPhone();
  void DisconnectPhone();
  void ConnectOrDisconnect();  // by what status panel 0 shows
  void InstallSelectedGames();
  // Asks for .jad and .jar files and installs them.
  void ChooseFilesToInstall();
  // Installs the games of files picked on disk as the catalogue's games are
  // installed; a file that is no game is named with why.
  void InstallFilesFromDisk(const QStringList& paths);
  // Installs them once the running work or install has ended (at once when
  // none runs); for a drop and for another start.
  void QueueFilesToInstall(const QStringList& paths);
  // Another start's files: the window comes to the front and installs them.
  // Why they are not taken, "" when they are.
  QString TakeFilesFromAnotherStart(const QStringList& paths);
  void DownloadShownGame();
  void DownloadShownScreenshot();
  void UpdateCatalogueFromServer();
  void RecompileJava();
  void OpenSettings();
  // Saves the settings file with the automatic-compilation mark as the
  // menu now shows it.
  void SaveAutoCompileMark();
  void ShowAbout();
  void ShowHistory();
  void EndProgram();
  void CancelTransfer();           // the Cancel button: the running phone transfer stops
  void PhoneLost(bool unplugged);  // the plug-in reported the phone gone
  // Called whenever a download, an update or a phone transfer has ended:
  // a close asked for meanwhile happens now.
  void WorkEnded();

  // Handlers, named after control and event.
  void Button2Click() { StartUp(); }  // creation
  void FormDestroy() { ReleasePlugin(); }
  void TreeView1Change() { ShowSelectedNode(); }
  void N4Click() { ConnectPhone(); }
  void N10Click() { DisconnectPhone(); }
  void SpeedButton1Click() { InstallSelectedGames(); }
  void SpeedButton2Click() { DownloadShownGame(); }
  void SpeedButton3Click() { DownloadShownScreenshot(); }
  void SpeedButton4Click() { OpenSettings(); }
  void SpeedButton5Click() { RecompileJava(); }
  void SpeedButton6Click() { ConnectOrDisconnect(); }
  void SpeedButton7Click() { EndProgram(); }
  void SpeedButton8Click() { UpdateCatalogueFromServer(); }
  void Java1Click() { SaveAutoCompileMark(); }
  void Java2Click() { RecompileJava(); }
  void N8Click() { OpenSettings(); }
  void N12Click() { ShowAbout(); }
  void N13Click() { ShowHistory(); }

  // Reloads the catalogue into the tables and the tree.
  void LoadCatalogue();

 private:
  void BuildWindow();
  void BuildMenus();
  void CreateBaseFolders();
  // The plug-in named by the options, else the one beside the executable.
  void LoadPhonePlugin();
  void ApplyStartupSettings();
  // A model or folder node (also one without games): its name, description,
  // picture, and how many games lie below it and their size.
  void ShowModelOrFolder(const QTreeWidgetItem* item);
  void ShowGame(const QString& text);
  // The game's screenshot, or the stand-in with the download button.
  void ShowScreenshot(const QString& screen);
  // The facts and the download or install button by which of the game's
  // two files are present.
  void ShowGameFiles(const QString& file);
  void ShowNews();
  void ApplyDisp(int disp);
  void SetTreeItems(const TOutline& nodes);
  // Connects through the plug-in; false (and logged) when no phone answers.
  bool OpenConnection();
  // The plug-in's progress report: the bar and the file's name.
  void ShowTransferProgress(const std::string& target, int percent);
  // Status panels 1..3: maker, model, serial number.
  void ShowPhoneIdentity();
  void ListPhoneJavaFolder();
  void ShowConnected();
  void ShowDisconnected();
  // Asks to connect when no phone is; true when one is connected then.
  bool EnsureConnected();
  // While Working: logs that the command must wait and returns true.
  bool RefuseWhileWorking();
  // Runs an install or a rebuild with Working set, the tree disabled and
  // the Cancel button shown; EndTransfer afterwards in every case.
  void RunPhoneWork(const std::function<void()>& work);
  void EndTransfer();
  // The File values of the games the install acts on: every selected game
  // when several are selected, else the game shown last.
  QStringList GamesToInstall() const;
  // The catalogue name of a game file.
  QString GameNameOf(const QString& file) const;
  // The catalogue games of File values, their files in Base/games/.
  QList<TGameToInstall> CatalogueGames(const QStringList& files) const;
  // The catalogue games whose .jad or .jar is not in Base/games/.
  static QList<TGameToInstall> MissingGames(const QList<TGameToInstall>& games);
  // The games that would fail on the connected phone, each logged with why.
  QList<TGameProblems> GamesThatWouldFail(const QList<TGameToInstall>& games);
  // Asks once, naming them by catalogue name and saying why, about the
  // games not downloaded and those that would fail on the phone: all of them
  // (the missing ones downloaded first), only the others (the rest taken out
  // of games and named in skipped with why), or nothing (false).
  bool AskAboutGamesThatCannotGo(QList<TGameToInstall>& games, QStringList& skipped);
  // The install of chosen games, from the catalogue or from disk: connects
  // when no phone is, asks about those that cannot go, installs the rest.
  // notInstalled: the chosen ones refused already, each with why.
  void InstallChosenGames(QList<TGameToInstall> games, QStringList notInstalled);
  // Installs the games in turn (a failed one does not keep the others from
  // the phone; a cancel or a lost phone ends there), rebuilds the registry
  // once when the automatic compilation is on, and logs how many of the
  // `chosen` arrived and which did not, and why.
  void InstallGames(const QList<TGameToInstall>& games, qsizetype chosen, QStringList notInstalled);
  // Copies one game's two files. Not installed, the phone is left as it was
  // (the game it had, whole) where it is still there; failure says why (""
  // when cancelled and nothing else went wrong).
  enum class TGameEnd { Installed, Failed, Cancelled };
  TGameEnd InstallGame(const TGameToInstall& game, QString& failure);
  // After a lost phone, parts up to the cut one: at the next connect the old
  // files go back and the new files of names that were free go. Whether a
  // PC copy is kept for that.
  bool PutBackLater(const QString& file, const QList<TGamePart>& parts);
  // After parts[cut] did not arrive: the phone as it was, or failure names
  // what could not be put back.
  void PutBackNow(const QString& file, const QList<TGamePart>& parts, qsizetype cut, bool reinstall,
                  QString& failure);
  // Puts back, once the phone is connected again, the old files of games
  // whose reinstall the phone left in the middle.
  void PutBackAfterLoss();
  // Rebuilds the registry and logs the outcome; false with failure set.
  bool RunRecompile(QString& failure);
  // Runs a command; an error it raises is shown in the error box.
  void Guarded(const std::function<void()>& command);

  // Keyboard and screen-reader access (MainAccess.cpp): the keys of the
  // commands, the order of Tab, the mnemonics, and what a screen reader
  // reads for each control.
  void BuildAccess();
  void DescribeControls();
  // SpeedButton6 showing the connect or the disconnect command.
  void ShowConnectCommand(const QString& hint, const QAction* command);
  // What a screen reader reads for status panel `panel` showing `text`.
  static QString PanelReading(int panel, const QString& text);

  // The queued files' install, once nothing else runs.
  void InstallQueuedFilesLater();
  void InstallQueuedFiles();

  void closeEvent(QCloseEvent* event) override;
  // Files dropped on the window are installed.
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  // Sizes and places the window inside the screen's free area.
  void FitToScreen();

  std::unique_ptr<TUpdateView> updateView_;
  std::unique_ptr<TUpdater> updater_;
  TTreeSearch* search_ = nullptr;
  QMovie* movie_ = nullptr;
  QString pluginPath_;
  QList<QLabel*> panels_;
  // A file of an earlier install kept on the PC while its game is reinstalled.
  // No Copy: a file of a new game, to be erased.
  struct TKeptFile {
    QString Remote, Copy, Game;
  };
  static QString PutBackText(const TKeptFile& kept, int result);
  std::unique_ptr<QTemporaryDir> keptCopies_;
  QList<TKeptFile> putBackDue_;  // the phone went before these were put back
  bool phoneWork_ = false;       // an install or a rebuild is running
  bool closeAfterWork_ = false;  // the window closes once the running work ends
  bool closeAsked_ = false;      // the close question is open
  bool choosingGames_ = false;   // an install is connecting or asking about the chosen games
  QStringList queuedFiles_;      // picked on disk, to be installed once nothing else runs
  QString diskFolder_;           // where the file dialog opened last
  TDesignArea* clientArea_ = nullptr;
  QString fullName_;  // the name Label2 shows, elided when too long
};

#endif
