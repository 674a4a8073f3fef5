<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ru">
<context>
    <name>Access</name>
    <message>
        <source>%1 (%2)</source>
        <translation>%1 (%2)</translation>
    </message>
</context>
<context>
    <name>CatalogueText</name>
    <message>
        <source>База %1 отклонена: %2.</source>
        <translation>Catalogue %1 refused: %2.</translation>
    </message>
    <message>
        <source>файл больше %1 байт</source>
        <translation>the file is larger than %1 bytes</translation>
    </message>
    <message>
        <source>это не обычный файл</source>
        <translation>it is not a regular file</translation>
    </message>
    <message>
        <source>строка %1: значение длиннее %2 байт</source>
        <translation>line %1: a value longer than %2 bytes</translation>
    </message>
    <message>
        <source>строка %1: папки вложены глубже %2 уровней</source>
        <translation>line %1: folders nested deeper than %2 levels</translation>
    </message>
    <message>
        <source>строка %1: записей (моделей, папок и игр) больше %2</source>
        <translation>line %1: more than %2 entries (models, folders and games)</translation>
    </message>
    <message>
        <source>Открыта последняя исправная база %1.</source>
        <translation>Opened the last good catalogue %1 instead.</translation>
    </message>
</context>
<context>
    <name>DiskGames</name>
    <message>
        <source>файл не найден</source>
        <translation>file not found</translation>
    </message>
    <message>
        <source>это не файл</source>
        <translation>not a file</translation>
    </message>
    <message>
        <source>это не игра J2ME: нужен файл .jad или .jar</source>
        <translation>not a J2ME game: a .jad or .jar file is needed</translation>
    </message>
    <message>
        <source>это не игра J2ME: %1</source>
        <translation>not a J2ME game: %1</translation>
    </message>
    <message>
        <source>рядом с ним нет %1</source>
        <translation>there is no %1 beside it</translation>
    </message>
    <message>
        <source> и </source>
        <translation> and </translation>
    </message>
    <message>
        <source>%1, а MIDlet-Jar-URL «%2» — не имя файла рядом</source>
        <translation>%1, and MIDlet-Jar-URL “%2” is not the name of a file beside it</translation>
    </message>
    <message>
        <source>не записан файл .jad для него (%1)</source>
        <translation>its .jad file could not be written (%1)</translation>
    </message>
    <message>
        <source>в телефоне он получил бы то же имя, что и %1</source>
        <translation>on the phone it would get the same name as %1</translation>
    </message>
</context>
<context>
    <name>GameChecks</name>
    <message>
        <source>в файле .jad нет %1</source>
        <translation>the .jad file has no %1</translation>
    </message>
    <message>
        <source>в описании внутри .jar нет %1</source>
        <translation>the manifest inside the .jar has no %1</translation>
    </message>
    <message>
        <source>ни в .jad, ни в .jar нет %1</source>
        <translation>neither the .jad nor the .jar has %1</translation>
    </message>
    <message>
        <source>не читается файл .jad (%1)</source>
        <translation>the .jad file cannot be read (%1)</translation>
    </message>
    <message>
        <source>не читается описание внутри .jar (%1)</source>
        <translation>the manifest inside the .jar cannot be read (%1)</translation>
    </message>
    <message>
        <source>MIDlet-Jar-Size в .jad — не число: «%1»</source>
        <translation>MIDlet-Jar-Size in the .jad is not a number: “%1”</translation>
    </message>
    <message>
        <source>размер .jar — %1 байт, а в .jad указано %2</source>
        <translation>the .jar is %1 bytes, but the .jad says %2</translation>
    </message>
    <message>
        <source>%1 в .jad («%2») и в .jar («%3») не совпадают</source>
        <translation>%1 differs between the .jad (“%2”) and the .jar (“%3”)</translation>
    </message>
    <message>
        <source>игре нужен %1, а %2 поддерживает %3</source>
        <translation>the game needs %1, but %2 supports %3</translation>
    </message>
    <message>
        <source>игре нужна %1, а у %2 — %3</source>
        <translation>the game needs %1, but %2 has %3</translation>
    </message>
    <message>
        <source>телефон запишет %1 под именем %2</source>
        <translation>the phone will store %1 as %2</translation>
    </message>
    <message>
        <source>Разработчик:</source>
        <translation>Vendor:</translation>
    </message>
    <message>
        <source>Версия:</source>
        <translation>Version:</translation>
    </message>
    <message>
        <source>Профиль:</source>
        <translation>Profile:</translation>
    </message>
</context>
<context>
    <name>Icons</name>
    <message>
        <source>Java игры для SGH</source>
        <translation>Java games for SGH</translation>
    </message>
</context>
<context>
    <name>Messages</name>
    <message>
        <source>Да</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>Нет</source>
        <translation>No</translation>
    </message>
    <message>
        <source>Нет для всех</source>
        <translation>No to all</translation>
    </message>
    <message>
        <source>Да для всех</source>
        <translation>Yes to all</translation>
    </message>
</context>
<context>
    <name>PluginBinding</name>
    <message>
        <source>Модуль %1 не загружен (%2)</source>
        <translation>The plug-in %1 is not loaded (%2)</translation>
    </message>
    <message>
        <source>Не удалось загрузить модуль %1: %2</source>
        <translation>Could not load the plug-in %1: %2</translation>
    </message>
    <message>
        <source>неизвестная ошибка</source>
        <translation>unknown error</translation>
    </message>
    <message>
        <source>В модуле %1 нет функций: %2</source>
        <translation>The plug-in %1 lacks the functions: %2</translation>
    </message>
    <message>
        <source>Телефон не подключен</source>
        <translation>The phone is not connected</translation>
    </message>
    <message>
        <source>В модуле %1 нет функции %2</source>
        <translation>The plug-in %1 lacks the function %2</translation>
    </message>
</context>
<context>
    <name>SingleInstance</name>
    <message>
        <source>папка %1 не принадлежит пользователю или открыта другим: окна Tellurin не узнают друг о друге</source>
        <translation>the folder %1 does not belong to the user or is open to others: Tellurin windows will not know of each other</translation>
    </message>
    <message>
        <source>другой запуск Tellurin не отпускает %1</source>
        <translation>another start of Tellurin holds %1</translation>
    </message>
    <message>
        <source>уже запущенный Tellurin не ответил</source>
        <translation>the Tellurin already running did not answer</translation>
    </message>
    <message>
        <source>уже запущенный Tellurin не принял файлы: %1</source>
        <translation>the Tellurin already running did not take the files: %1</translation>
    </message>
    <message>
        <source>окна Tellurin не узнают друг о друге: %1 не открыт (%2)</source>
        <translation>Tellurin windows will not know of each other: %1 is not open (%2)</translation>
    </message>
</context>
<context>
    <name>TAboutForm</name>
    <message>
        <source>О программе...</source>
        <translation>About...</translation>
    </message>
    <message>
        <source>Что это такое?</source>
        <translation>What is this?</translation>
    </message>
    <message>
        <source>Программа предназначена для удобной работы с Java приложениями. Она позволяет увидеть скриншот приложения, его описание и размер ещё до того, как оно будет закачано в телефон. Всё, что вы делаете с её помощью, вы делаете на свой страх и риск.</source>
        <translation>This program makes working with Java applications easy. It shows an application&apos;s screenshot, description and size before it is installed on the phone. Whatever you do with it, you do at your own risk.</translation>
    </message>
    <message>
        <source>Поддерживаемые модели телефонов</source>
        <translation>Supported phone models</translation>
    </message>
    <message>
        <source>Всего в базе игр: %1</source>
        <translation>Games in the catalogue: %1</translation>
    </message>
    <message>
        <source>Версия базы: %1</source>
        <translation>Catalogue version: %1</translation>
    </message>
    <message>
        <source>Закрывает окно</source>
        <translation>Closes the window</translation>
    </message>
    <message>
        <source>Для чего программа</source>
        <translation>What the program is for</translation>
    </message>
    <message>
        <source>Модели телефонов, с которыми работает программа</source>
        <translation>The phone models the program works with</translation>
    </message>
</context>
<context>
    <name>TAppSettings</name>
    <message>
        <source>Не удалось инициализировать библиотеку шифрования</source>
        <translation>Could not initialise the encryption library</translation>
    </message>
    <message>
        <source>Файл ключа %1 не является обычным файлом</source>
        <translation>The key file %1 is not a regular file</translation>
    </message>
    <message>
        <source>Файл ключа %1 принадлежит другому пользователю</source>
        <translation>The key file %1 belongs to another user</translation>
    </message>
    <message>
        <source>Файл ключа %1 повреждён; удалите его и введите пароль заново</source>
        <translation>The key file %1 is damaged; delete it and enter the password again</translation>
    </message>
    <message>
        <source>Не могу открыть файл ключа %1: %2</source>
        <translation>Cannot open the key file %1: %2</translation>
    </message>
    <message>
        <source>Не могу создать папку %1: %2</source>
        <translation>Cannot create the folder %1: %2</translation>
    </message>
    <message>
        <source>Не могу создать файл ключа %1: %2</source>
        <translation>Cannot create the key file %1: %2</translation>
    </message>
    <message>
        <source>Не могу записать файл ключа %1: %2</source>
        <translation>Cannot write the key file %1: %2</translation>
    </message>
    <message>
        <source>Не могу создать временный файл рядом с %1: %2</source>
        <translation>Cannot create a temporary file next to %1: %2</translation>
    </message>
    <message>
        <source>Не могу заменить файл %1: %2</source>
        <translation>Cannot replace the file %1: %2</translation>
    </message>
    <message>
        <source>Ошибка записи файла %1: %2</source>
        <translation>Error writing the file %1: %2</translation>
    </message>
    <message>
        <source>%1 не может содержать перевод строки</source>
        <translation>%1 cannot contain a line break</translation>
    </message>
    <message>
        <source>Порт прокси-сервера &quot;%1&quot; не является числом</source>
        <translation>The proxy port &quot;%1&quot; is not a number</translation>
    </message>
    <message>
        <source>Скорость порта &quot;%1&quot; не является числом</source>
        <translation>The port speed &quot;%1&quot; is not a number</translation>
    </message>
    <message>
        <source>Не могу открыть файл настроек %1: %2</source>
        <translation>Cannot open the settings file %1: %2</translation>
    </message>
    <message>
        <source>Ошибка чтения файла настроек %1: %2</source>
        <translation>Error reading the settings file %1: %2</translation>
    </message>
    <message>
        <source>В файле настроек %1 нет строки %2</source>
        <translation>The settings file %1 has no line %2</translation>
    </message>
    <message>
        <source>Строка %1 файла настроек %2 (режим обновления) не является числом: &quot;%3&quot;</source>
        <translation>Line %1 of the settings file %2 (update mode) is not a number: &quot;%3&quot;</translation>
    </message>
    <message>
        <source>Строка %1 файла настроек %2 (порт прокси-сервера) не является числом: &quot;%3&quot;</source>
        <translation>Line %1 of the settings file %2 (proxy port) is not a number: &quot;%3&quot;</translation>
    </message>
    <message>
        <source>Сохранённый пароль прокси-сервера не удалось расшифровать; введите его заново</source>
        <translation>The saved proxy password could not be decrypted; enter it again</translation>
    </message>
    <message>
        <source>Строка %1 файла настроек %2 (скорость порта) не является числом: &quot;%3&quot;</source>
        <translation>Line %1 of the settings file %2 (port speed) is not a number: &quot;%3&quot;</translation>
    </message>
    <message>
        <source>Адрес сервера обновлений</source>
        <translation>The update server address</translation>
    </message>
    <message>
        <source>Хост прокси-сервера</source>
        <translation>The proxy host</translation>
    </message>
    <message>
        <source>Порт прокси-сервера</source>
        <translation>The proxy port</translation>
    </message>
    <message>
        <source>Имя пользователя прокси-сервера</source>
        <translation>The proxy user name</translation>
    </message>
    <message>
        <source>Com порт</source>
        <translation>The COM port</translation>
    </message>
    <message>
        <source>Скорость порта</source>
        <translation>The port speed</translation>
    </message>
    <message>
        <source>Язык</source>
        <translation>The language</translation>
    </message>
    <message>
        <source>Знак &quot;%1&quot; нельзя записать в файл настроек (кодировка Windows-1251)</source>
        <translation>The character &quot;%1&quot; cannot be written to the settings file (Windows-1251 encoding)</translation>
    </message>
    <message>
        <source>Текст настроек нельзя записать в кодировке Windows-1251</source>
        <translation>The settings cannot be written in the Windows-1251 encoding</translation>
    </message>
</context>
<context>
    <name>TCatalogue</name>
    <message>
        <source>Неверный уровень (%1) для элемента &quot;%2&quot; в строке %3</source>
        <translation>Wrong level (%1) for the entry &quot;%2&quot; on line %3</translation>
    </message>
    <message>
        <source>Не могу открыть файл %1: %2</source>
        <translation>Cannot open the file %1: %2</translation>
    </message>
    <message>
        <source>Ошибка чтения файла %1: %2</source>
        <translation>Error reading the file %1: %2</translation>
    </message>
    <message>
        <source>Не могу создать файл %1: %2</source>
        <translation>Cannot create the file %1: %2</translation>
    </message>
    <message>
        <source>Ошибка записи файла %1: %2</source>
        <translation>Error writing the file %1: %2</translation>
    </message>
    <message>
        <source>Новости</source>
        <translation>News</translation>
    </message>
</context>
<context>
    <name>TCommPortForm</name>
    <message>
        <source>%1 или %2</source>
        <translation>%1 or %2</translation>
    </message>
    <message>
        <source>Настройка соединения</source>
        <translation>Connection settings</translation>
    </message>
    <message>
        <source>Настройка internet обновления</source>
        <translation>Internet update</translation>
    </message>
    <message>
        <source>Адрес сервера обновлений:</source>
        <translation>Update server address:</translation>
    </message>
    <message>
        <source>Обновлять только xml базу</source>
        <translation>The xml catalogue only</translation>
    </message>
    <message>
        <source>Обновлять xml базу и скриншоты</source>
        <translation>The xml catalogue and screenshots</translation>
    </message>
    <message>
        <source>Обновлять всю базу целиком</source>
        <translation>The whole catalogue with the games</translation>
    </message>
    <message>
        <source>Обновлять картинки директорий</source>
        <translation>Update folder pictures</translation>
    </message>
    <message>
        <source>Прокси сервер</source>
        <translation>Proxy server</translation>
    </message>
    <message>
        <source>Использовать прокси сервер</source>
        <translation>Use a proxy server</translation>
    </message>
    <message>
        <source>Хост:</source>
        <translation>Host:</translation>
    </message>
    <message>
        <source>Порт:</source>
        <translation>Port:</translation>
    </message>
    <message>
        <source>Имя:</source>
        <translation>User:</translation>
    </message>
    <message>
        <source>Пароль:</source>
        <translation>Password:</translation>
    </message>
    <message>
        <source>Соединение с телефоном</source>
        <translation>Phone connection</translation>
    </message>
    <message>
        <source>Com порт:</source>
        <translation>COM port:</translation>
    </message>
    <message>
        <source>Скорость:</source>
        <translation>Speed:</translation>
    </message>
    <message>
        <source>Язык:</source>
        <translation>Language:</translation>
    </message>
    <message>
        <source>Как в системе</source>
        <translation>As the system</translation>
    </message>
    <message>
        <source>Другой язык — при следующем запуске программы.</source>
        <translation>A new language applies at the next start.</translation>
    </message>
    <message>
        <source>Сохранить</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Порт &quot;%1&quot; не подходит: выберите COM1 … COM16.</source>
        <translation>The port &quot;%1&quot; cannot be used: choose COM1 … COM16.</translation>
    </message>
    <message>
        <source>Скорость &quot;%1&quot; не подходит: выберите %2 бит/с.</source>
        <translation>The speed &quot;%1&quot; cannot be used: choose %2 bit/s.</translation>
    </message>
    <message>
        <source>Адрес сервера обновлений</source>
        <translation>The update server address</translation>
    </message>
    <message>
        <source>Адрес, с которого загружается база игр</source>
        <translation>The address the game catalogue is downloaded from</translation>
    </message>
    <message>
        <source>Хост прокси сервера</source>
        <translation>Proxy server host</translation>
    </message>
    <message>
        <source>Имя или адрес прокси сервера</source>
        <translation>Name or address of the proxy server</translation>
    </message>
    <message>
        <source>Порт прокси сервера</source>
        <translation>Proxy server port</translation>
    </message>
    <message>
        <source>Номер порта прокси сервера</source>
        <translation>Port number of the proxy server</translation>
    </message>
    <message>
        <source>Имя на прокси сервере</source>
        <translation>Proxy server user name</translation>
    </message>
    <message>
        <source>Имя пользователя для прокси сервера</source>
        <translation>User name for the proxy server</translation>
    </message>
    <message>
        <source>Пароль на прокси сервере</source>
        <translation>Proxy server password</translation>
    </message>
    <message>
        <source>Пароль для прокси сервера; хранится зашифрованным</source>
        <translation>Password for the proxy server; stored encrypted</translation>
    </message>
    <message>
        <source>Порт телефона</source>
        <translation>Phone port</translation>
    </message>
    <message>
        <source>Последовательный порт, к которому подключён телефон</source>
        <translation>The serial port the phone is connected to</translation>
    </message>
    <message>
        <source>Скорость порта</source>
        <translation>Port speed</translation>
    </message>
    <message>
        <source>Скорость порта телефона в бит/с</source>
        <translation>Speed of the phone port in bit/s</translation>
    </message>
    <message>
        <source>Обновление загружает только базу игр</source>
        <translation>The update downloads the game catalogue only</translation>
    </message>
    <message>
        <source>Обновление загружает базу игр и скриншоты</source>
        <translation>The update downloads the game catalogue and screenshots</translation>
    </message>
    <message>
        <source>Обновление загружает базу, скриншоты и игры</source>
        <translation>The update downloads the catalogue, screenshots and games</translation>
    </message>
    <message>
        <source>Обновление загружает и картинки моделей и папок</source>
        <translation>The update also downloads the pictures of models and folders</translation>
    </message>
    <message>
        <source>Обновление и загрузки идут через прокси сервер</source>
        <translation>The update and downloads go through the proxy server</translation>
    </message>
    <message>
        <source>Сохраняет настройки и закрывает окно</source>
        <translation>Saves the settings and closes the window</translation>
    </message>
    <message>
        <source>Закрывает окно, не сохраняя изменений</source>
        <translation>Closes the window without saving the changes</translation>
    </message>
    <message>
        <source>Язык программы</source>
        <translation>Program language</translation>
    </message>
    <message>
        <source>Язык окон и сообщений; меняется при следующем запуске</source>
        <translation>The language of the windows and messages; changes at the next start</translation>
    </message>
</context>
<context>
    <name>TDemoDriver</name>
    <message>
        <source>Показать версии Tellurin и модуля Zorvik.</source>
        <translation>Show the versions of Tellurin and of the Zorvik plug-in.</translation>
    </message>
    <message>
        <source>Каталог Java-игр для телефонов Samsung SGH и их закачка в телефон.</source>
        <translation>A catalogue of Java games for Samsung SGH phones that installs them on the phone.</translation>
    </message>
    <message>
        <source>Модуль: %1</source>
        <translation>Plug-in: %1</translation>
    </message>
    <message>
        <source>Модуль: не загружен (%1)</source>
        <translation>Plug-in: not loaded (%1)</translation>
    </message>
</context>
<context>
    <name>THistoryForm</name>
    <message>
        <source>История версий</source>
        <translation>Version history</translation>
    </message>
    <message>
        <source>Не удаётся открыть файл %1</source>
        <translation>Cannot open the file %1</translation>
    </message>
    <message>
        <source>Что изменилось в каждой версии программы</source>
        <translation>What changed in each version of the program</translation>
    </message>
</context>
<context>
    <name>TMainForm</name>
    <message>
        <source>Соединение не установлено</source>
        <translation>Not connected</translation>
    </message>
    <message>
        <source>Соединиться с телефоном</source>
        <translation>Connect to the phone</translation>
    </message>
    <message numerus="yes">
        <source>%n игра</source>
        <translation>
            <numerusform>%n game</numerusform>
            <numerusform>%n games</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n игры</source>
        <translation>
            <numerusform>%n game</numerusform>
            <numerusform>%n games</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n игр</source>
        <translation>
            <numerusform>%n game</numerusform>
            <numerusform>%n games</numerusform>
        </translation>
    </message>
    <message>
        <source>нет игр</source>
        <translation>no games</translation>
    </message>
    <message>
        <source>%1, %2 байт</source>
        <translation>%1, %2 bytes</translation>
    </message>
    <message>
        <source>Настройки соединения</source>
        <translation>Connection settings</translation>
    </message>
    <message>
        <source>Обновить базу</source>
        <translation>Update catalogue</translation>
    </message>
    <message>
        <source>Перекомпилировать java</source>
        <translation>Rebuild the Java registry</translation>
    </message>
    <message>
        <source>Выход</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>Поиск игры (Ctrl+F)</source>
        <translation>Find a game (Ctrl+F)</translation>
    </message>
    <message>
        <source>Название:</source>
        <translation>Name:</translation>
    </message>
    <message>
        <source>Размер:</source>
        <translation>Size:</translation>
    </message>
    <message>
        <source>Прислал:</source>
        <translation>Sent by:</translation>
    </message>
    <message>
        <source>WAP ссылка:</source>
        <translation>WAP link:</translation>
    </message>
    <message>
        <source>Описание:</source>
        <translation>Description:</translation>
    </message>
    <message>
        <source>Закачать игру в телефон</source>
        <translation>Install the game on the phone</translation>
    </message>
    <message>
        <source>Скачать скриншот</source>
        <translation>Download the screenshot</translation>
    </message>
    <message>
        <source>Скачать игру</source>
        <translation>Download the game</translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Прервать передачу</source>
        <translation>Stop the transfer</translation>
    </message>
    <message>
        <source>Файл</source>
        <translation>File</translation>
    </message>
    <message>
        <source>Отключиться от телефона</source>
        <translation>Disconnect from the phone</translation>
    </message>
    <message>
        <source>Перекомпилировать Java</source>
        <translation>Rebuild Java registry</translation>
    </message>
    <message>
        <source>Настройки</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>Автоматическая компиляция Java</source>
        <translation>Rebuild Java registry automatically</translation>
    </message>
    <message>
        <source>Помощь</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>О программе...</source>
        <translation>About...</translation>
    </message>
    <message>
        <source>История версий</source>
        <translation>Version history</translation>
    </message>
    <message>
        <source>Не удаётся открыть картинку %1</source>
        <translation>Cannot open the picture %1</translation>
    </message>
    <message>
        <source>Не могу создать папку%1</source>
        <translation>Cannot create the folder %1</translation>
    </message>
    <message>
        <source>%1 байт</source>
        <translation>%1 bytes</translation>
    </message>
    <message>
        <source>Не удаётся открыть файл %1</source>
        <translation>Cannot open the file %1</translation>
    </message>
    <message>
        <source>Идёт передача в телефон. Прервать её и закрыть программу?</source>
        <translation>A transfer to the phone is running. Stop it and close the program?</translation>
    </message>
    <message>
        <source>Идёт загрузка. Закрыть программу, когда она закончится?</source>
        <translation>A download is running. Close the program when it ends?</translation>
    </message>
    <message>
        <source>Соединение установлено</source>
        <translation>Connected</translation>
    </message>
    <message>
        <source>телефон отсоединён от компьютера</source>
        <translation>the phone was unplugged from the computer</translation>
    </message>
    <message>
        <source>связь с телефоном потеряна</source>
        <translation>the connection to the phone was lost</translation>
    </message>
    <message>
        <source>Телефон отсоединён</source>
        <translation>Phone unplugged</translation>
    </message>
    <message>
        <source>Телефон отключён</source>
        <translation>Phone disconnected</translation>
    </message>
    <message>
        <source>Телефон подключён</source>
        <translation>Phone connected</translation>
    </message>
    <message>
        <source>файл уже есть в телефоне</source>
        <translation>the file is already on the phone</translation>
    </message>
    <message>
        <source>файл не найден</source>
        <translation>file not found</translation>
    </message>
    <message>
        <source>ошибка чтения файла</source>
        <translation>error reading the file</translation>
    </message>
    <message>
        <source>передача отменена</source>
        <translation>transfer cancelled</translation>
    </message>
    <message>
        <source>телефон не принял файл</source>
        <translation>the phone did not accept the file</translation>
    </message>
    <message>
        <source>Игра не может быть закачана: имя файла &quot;%1&quot; в базе недопустимо.</source>
        <translation>The game cannot be installed: the file name &quot;%1&quot; in the catalogue is not allowed.</translation>
    </message>
    <message>
        <source>реестр не записан</source>
        <translation>the registry was not written</translation>
    </message>
    <message>
        <source>телефон не принял файл %1</source>
        <translation>the phone did not accept the file %1</translation>
    </message>
    <message>
        <source> Из телефона удалён файл %1 незакачанной игры %2.</source>
        <translation> Deleted %1 of the uninstalled game %2 from the phone.</translation>
    </message>
    <message>
        <source> Файл %1 не удалён из телефона: %2.</source>
        <translation> The file %1 was not deleted from the phone: %2.</translation>
    </message>
    <message>
        <source> В телефон возвращён прежний файл %1 игры %2.</source>
        <translation> Put the previous file %1 of the game %2 back on the phone.</translation>
    </message>
    <message>
        <source> Прежний файл %1 не возвращён в телефон: %2.</source>
        <translation> The previous file %1 was not put back on the phone: %2.</translation>
    </message>
    <message>
        <source> Порт &quot;%1&quot; не из COM1 … COM16: соединение через COM1.</source>
        <translation> The port &quot;%1&quot; is not one of COM1 … COM16: connecting through COM1.</translation>
    </message>
    <message>
        <source> Не удалось установить соединение с телефоном. %1</source>
        <translation> Could not connect to the phone. %1</translation>
    </message>
    <message>
        <source> Установлено соединение с телефоном %1.</source>
        <translation> Connected to the phone %1.</translation>
    </message>
    <message>
        <source> Соединение с телефоном разорвано.</source>
        <translation> Disconnected from the phone.</translation>
    </message>
    <message>
        <source> Телефон отсоединён от компьютера: проверьте кабель и соединитесь снова.</source>
        <translation> The phone was unplugged from the computer: check the cable and connect again.</translation>
    </message>
    <message>
        <source> Связь с телефоном потеряна.</source>
        <translation> The connection to the phone was lost.</translation>
    </message>
    <message>
        <source>Соединение с телефоном не установлено. Соединиться?</source>
        <translation>The phone is not connected. Connect now?</translation>
    </message>
    <message>
        <source> Дождитесь окончания текущей операции.</source>
        <translation> Wait until the current operation ends.</translation>
    </message>
    <message>
        <source> Отмена передачи...</source>
        <translation> Cancelling the transfer...</translation>
    </message>
    <message>
        <source>Файл %1 не найден: игра %2 не закачана.</source>
        <translation>The file %1 was not found: the game %2 was not installed.</translation>
    </message>
    <message>
        <source>Файл %1 не прочитан из телефона: игра не закачана, прежняя осталась.</source>
        <translation>The file %1 could not be read from the phone: the game was not installed, the previous one stays.</translation>
    </message>
    <message>
        <source> Файл %1 отправлен в телефон.</source>
        <translation> Sent %1 to the phone.</translation>
    </message>
    <message>
        <source> Игра %1 закачана до отмены.</source>
        <translation> The game %1 was installed before the cancel.</translation>
    </message>
    <message>
        <source> Закачка игры %1 отменена.</source>
        <translation> Installing the game %1 was cancelled.</translation>
    </message>
    <message>
        <source>Файл %1 не отправлен в телефон: %2.</source>
        <translation>The file %1 was not sent to the phone: %2.</translation>
    </message>
    <message>
        <source> Прежний файл %1 вернётся в телефон при следующем соединении.</source>
        <translation> The previous file %1 will be put back on the phone at the next connection.</translation>
    </message>
    <message>
        <source> Файл %1 будет удалён из телефона при следующем соединении.</source>
        <translation> The file %1 will be deleted from the phone at the next connection.</translation>
    </message>
    <message>
        <source>Файлы не возвращены к прежнему виду: %1.</source>
        <translation>These files were not restored: %1.</translation>
    </message>
    <message>
        <source> В телефоне осталась прежняя версия игры %1.</source>
        <translation> The phone keeps the previous version of the game %1.</translation>
    </message>
    <message>
        <source> Игра %1 не прошла проверку: %2.</source>
        <translation> The game %1 failed the check: %2.</translation>
    </message>
    <message>
        <source>Не скачаны с сервера:
— %1.

</source>
        <translation>Not downloaded from the server:
— %1.

</translation>
    </message>
    <message>
        <source>Могут не заработать на телефоне:
— %1.

</source>
        <translation>May not work on the phone:
— %1.

</translation>
    </message>
    <message>
        <source>всё равно закачать</source>
        <translation>install anyway</translation>
    </message>
    <message>
        <source>закачать все</source>
        <translation>install them all</translation>
    </message>
    <message>
        <source>сначала скачать её</source>
        <translation>download it first</translation>
    </message>
    <message>
        <source>сначала скачать их</source>
        <translation>download them first</translation>
    </message>
    <message>
        <source>сначала скачать недостающие и закачать все</source>
        <translation>download the missing ones first and install them all</translation>
    </message>
    <message>
        <source>Да — %1, Нет — ничего не закачивать.</source>
        <translation>Yes — %1, No — install nothing.</translation>
    </message>
    <message>
        <source>Да — %1, Нет — закачать только остальные, Отмена — ничего не закачивать.</source>
        <translation>Yes — %1, No — install only the others, Cancel — install nothing.</translation>
    </message>
    <message>
        <source>Да — %1, Нет — закачать только игры без замечаний, Отмена — ничего не закачивать.</source>
        <translation>Yes — %1, No — install only the games without problems, Cancel — install nothing.</translation>
    </message>
    <message>
        <source> Закачка отменена.</source>
        <translation> Installation cancelled.</translation>
    </message>
    <message>
        <source>не скачана с сервера</source>
        <translation>not downloaded from the server</translation>
    </message>
    <message>
        <source>не прошла проверку: %1</source>
        <translation>failed the check: %1</translation>
    </message>
    <message>
        <source> Телефон должен быть подключен для закачки игры.</source>
        <translation> The phone must be connected to install a game.</translation>
    </message>
    <message>
        <source> Закачано игр: 0 из %1. Не закачаны: %2.</source>
        <translation> Games installed: 0 of %1. Not installed: %2.</translation>
    </message>
    <message>
        <source>отменена</source>
        <translation>cancelled</translation>
    </message>
    <message>
        <source> Закачано игр: %1 из %2.</source>
        <translation> Games installed: %1 of %2.</translation>
    </message>
    <message>
        <source> Закачано игр: %1 из %2. Не закачаны: %3.</source>
        <translation> Games installed: %1 of %2. Not installed: %3.</translation>
    </message>
    <message>
        <source> Начинается компиляция java.</source>
        <translation> Rebuilding the Java registry.</translation>
    </message>
    <message>
        <source> Компиляция java прошла успешно.</source>
        <translation> The Java registry was rebuilt.</translation>
    </message>
    <message>
        <source>Произошла ошибка компиляции java.</source>
        <translation>Rebuilding the Java registry failed.</translation>
    </message>
    <message>
        <source>Компиляция java не выполнена: %1.</source>
        <translation>The Java registry was not rebuilt: %1.</translation>
    </message>
    <message>
        <source> Телефон должен быть подключен для перекомпиляции Java.</source>
        <translation> The phone must be connected to rebuild the Java registry.</translation>
    </message>
    <message>
        <source>Закачать игры с диска</source>
        <translation>Install games from disk</translation>
    </message>
    <message>
        <source>Игры J2ME (*.jad *.jar);;Все файлы (*)</source>
        <translation>J2ME games (*.jad *.jar);;All files (*)</translation>
    </message>
    <message>
        <source> Файл %1 не закачан: %2.</source>
        <translation> File %1 not installed: %2.</translation>
    </message>
    <message>
        <source>Не закачаны в телефон:
— %1.</source>
        <translation>Not installed on the phone:
— %1.</translation>
    </message>
    <message>
        <source> Игры с диска будут закачаны после текущей операции.</source>
        <translation> The games from disk will be installed after the current operation.</translation>
    </message>
    <message>
        <source>Tellurin закрывается</source>
        <translation>Tellurin is closing</translation>
    </message>
    <message>
        <source>Открывает настройки: порт телефона, сервер обновлений, прокси</source>
        <translation>Opens the settings: phone port, update server, proxy</translation>
    </message>
    <message>
        <source>Загружает новую базу игр с сервера обновлений</source>
        <translation>Downloads a new game catalogue from the update server</translation>
    </message>
    <message>
        <source>Заново составляет список Java-приложений в телефоне</source>
        <translation>Rebuilds the list of Java applications on the phone</translation>
    </message>
    <message>
        <source>Закрывает программу</source>
        <translation>Closes the program</translation>
    </message>
    <message>
        <source>Закачивает выбранные игры в телефон</source>
        <translation>Installs the selected games on the phone</translation>
    </message>
    <message>
        <source>Загружает скриншот игры с сервера обновлений</source>
        <translation>Downloads the game’s screenshot from the update server</translation>
    </message>
    <message>
        <source>Загружает файлы игры с сервера обновлений</source>
        <translation>Downloads the game’s files from the update server</translation>
    </message>
    <message>
        <source>Прерывает передачу в телефон</source>
        <translation>Stops the transfer to the phone</translation>
    </message>
    <message>
        <source>Поиск игры</source>
        <translation>Game search</translation>
    </message>
    <message>
        <source>Оставляет в каталоге игры, в названии которых есть набранный текст; Esc очищает поле</source>
        <translation>Keeps in the catalogue the games whose names contain the typed text; Esc clears the field</translation>
    </message>
    <message>
        <source>Каталог игр</source>
        <translation>Game catalogue</translation>
    </message>
    <message>
        <source>Модели телефонов, папки и игры; выбранные игры закачиваются в телефон клавишей F6</source>
        <translation>Phone models, folders and games; F6 installs the selected games on the phone</translation>
    </message>
    <message>
        <source>WAP ссылка</source>
        <translation>WAP link</translation>
    </message>
    <message>
        <source>Адрес игры на сервере обновлений</source>
        <translation>The game’s address on the update server</translation>
    </message>
    <message>
        <source>Описание</source>
        <translation>Description</translation>
    </message>
    <message>
        <source>Описание выбранной модели, папки или игры</source>
        <translation>Description of the selected model, folder or game</translation>
    </message>
    <message>
        <source>Картинка</source>
        <translation>Picture</translation>
    </message>
    <message>
        <source>Скриншот игры или картинка модели и папки</source>
        <translation>The game’s screenshot or the picture of the model or folder</translation>
    </message>
    <message>
        <source>Ход передачи</source>
        <translation>Transfer progress</translation>
    </message>
    <message>
        <source>Сколько передано из текущего файла</source>
        <translation>How much of the current file has been sent</translation>
    </message>
    <message>
        <source>Файлы Java в телефоне</source>
        <translation>Java files on the phone</translation>
    </message>
    <message>
        <source>Содержимое папки Java телефона</source>
        <translation>Contents of the phone’s Java folder</translation>
    </message>
    <message>
        <source>Журнал</source>
        <translation>Log</translation>
    </message>
    <message>
        <source>Сообщения программы, последнее сверху</source>
        <translation>The program’s messages, the latest on top</translation>
    </message>
    <message>
        <source>Строка состояния</source>
        <translation>Status bar</translation>
    </message>
    <message>
        <source>Соединение с телефоном и его данные</source>
        <translation>The connection to the phone and its details</translation>
    </message>
    <message>
        <source>Очистить поиск</source>
        <translation>Clear the search</translation>
    </message>
    <message>
        <source>Возвращает весь каталог</source>
        <translation>Shows the whole catalogue again</translation>
    </message>
    <message>
        <source>Соединено ли с телефоном</source>
        <translation>Whether the phone is connected</translation>
    </message>
    <message>
        <source>Изготовитель подключённого телефона</source>
        <translation>Maker of the connected phone</translation>
    </message>
    <message>
        <source>Модель подключённого телефона</source>
        <translation>Model of the connected phone</translation>
    </message>
    <message>
        <source>Серийный номер подключённого телефона</source>
        <translation>Serial number of the connected phone</translation>
    </message>
    <message>
        <source>Последнее сообщение модуля связи с телефоном</source>
        <translation>The last message of the phone link module</translation>
    </message>
    <message>
        <source>Соединяется с телефоном или отключается от него</source>
        <translation>Connects to the phone or disconnects from it</translation>
    </message>
    <message>
        <source>Соединение</source>
        <translation>Connection</translation>
    </message>
    <message>
        <source>Изготовитель</source>
        <translation>Maker</translation>
    </message>
    <message>
        <source>Модель</source>
        <translation>Model</translation>
    </message>
    <message>
        <source>Серийный номер</source>
        <translation>Serial number</translation>
    </message>
    <message>
        <source>Модуль связи</source>
        <translation>Link module</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>Установить с диска…</source>
        <translation>Install from disk…</translation>
    </message>
</context>
<context>
    <name>TProgressForm</name>
    <message>
        <source>Ход распаковки</source>
        <translation>Extraction progress</translation>
    </message>
    <message>
        <source>Сколько распаковано из архива</source>
        <translation>How much of the archive has been extracted</translation>
    </message>
    <message>
        <source>Прерывает распаковку (Esc)</source>
        <translation>Stops the extraction (Esc)</translation>
    </message>
</context>
<context>
    <name>TUpdater</name>
    <message>
        <source>Не могу заменить файл %1: %2</source>
        <translation>Cannot replace the file %1: %2</translation>
    </message>
    <message>
        <source>это не открытый ключ</source>
        <translation>it is not a public key</translation>
    </message>
    <message>
        <source>файл не читается</source>
        <translation>the file cannot be read</translation>
    </message>
</context>
<context>
    <name>UpdateText</name>
    <message>
        <source> Проверяю размер файла %1.</source>
        <translation> Checking the size of %1.</translation>
    </message>
    <message>
        <source> Получение файла %1 (рамер %2 байт).</source>
        <translation> Downloading %1 (%2 bytes).</translation>
    </message>
    <message>
        <source> Файл %1 успешно скачан! (%2байт.)</source>
        <translation> Downloaded %1 (%2 bytes).</translation>
    </message>
    <message>
        <source> Произошла ошибка при скачивании файла %1</source>
        <translation> Error downloading %1</translation>
    </message>
    <message>
        <source> Произошла ошибка при скачивании файла %1: сервер ответил HTTP %2.</source>
        <translation> Error downloading %1: the server answered HTTP %2.</translation>
    </message>
    <message>
        <source> Сервер не сообщает размер файла %1, файл оставлен как есть.</source>
        <translation> The server does not tell the size of %1; the file is kept as it is.</translation>
    </message>
    <message>
        <source>Обновление прервано: %1.</source>
        <translation>Update stopped: %1.</translation>
    </message>
    <message>
        <source>Загрузка прервана: %1.</source>
        <translation>Download stopped: %1.</translation>
    </message>
    <message>
        <source>сервер %1 недоступен</source>
        <translation>the server %1 cannot be reached</translation>
    </message>
    <message>
        <source>сервер %1 не принимает соединения</source>
        <translation>the server %1 refuses connections</translation>
    </message>
    <message>
        <source>сервер %1 ответил на запрос файла %2 ошибкой HTTP %3</source>
        <translation>the server %1 answered the request for %2 with HTTP error %3</translation>
    </message>
    <message>
        <source>прокси-сервер %1 недоступен</source>
        <translation>the proxy %1 cannot be reached</translation>
    </message>
    <message>
        <source>прокси-сервер %1 не принял имя пользователя и пароль</source>
        <translation>the proxy %1 did not accept the user name and password</translation>
    </message>
    <message>
        <source> В настройках всё ещё адрес сервера из примера (%1): укажите адрес своего сервера обновлений.</source>
        <translation> The settings still hold the sample server address (%1): enter the address of your update server.</translation>
    </message>
    <message>
        <source>Не удалось получить файлов: %1. Подробности в журнале.</source>
        <translation>Files not received: %1. See the log for details.</translation>
    </message>
    <message>
        <source>Размер файла %1 изменился. Обновить?</source>
        <translation>The size of %1 has changed. Update it?</translation>
    </message>
    <message>
        <source>База данных успешно обновлена!</source>
        <translation>The catalogue was updated!</translation>
    </message>
    <message>
        <source>Игра успешно скачана!</source>
        <translation>The game was downloaded!</translation>
    </message>
    <message>
        <source>Файл успешно загружен!</source>
        <translation>The file was downloaded!</translation>
    </message>
    <message>
        <source>Не могу создать папку ./Base/screen/</source>
        <translation>Cannot create the folder ./Base/screen/</translation>
    </message>
    <message>
        <source>Не могу прочитать файл %1</source>
        <translation>Cannot read the file %1</translation>
    </message>
    <message>
        <source> Пропущено недопустимое имя файла: %1</source>
        <translation> Skipped a file name that is not allowed: %1</translation>
    </message>
    <message>
        <source>Недопустимое имя файла: %1</source>
        <translation>File name not allowed: %1</translation>
    </message>
    <message>
        <source> В архиве %1 нет файла Javadata.xml, база не заменена.</source>
        <translation> The archive %1 holds no Javadata.xml; the catalogue was not replaced.</translation>
    </message>
    <message>
        <source> База из архива %1 не принята, оставлена прежняя: %2</source>
        <translation> The catalogue from the archive %1 was refused, the previous one stays: %2</translation>
    </message>
    <message>
        <source> Не удалось сохранить копию базы %1: %2</source>
        <translation> Could not save a copy of the catalogue %1: %2</translation>
    </message>
    <message>
        <source> Файл %1 из архива %2 не распакован: %3.</source>
        <translation> %1 was not unpacked from the archive %2: %3.</translation>
    </message>
    <message>
        <source>он не относится к базе</source>
        <translation>it is not part of the catalogue</translation>
    </message>
    <message>
        <source>он больше допустимых %1 байт</source>
        <translation>it is larger than the allowed %1 bytes</translation>
    </message>
    <message>
        <source>он сжат более чем в %1 раз</source>
        <translation>it is compressed more than %1 times</translation>
    </message>
    <message>
        <source>он длиннее, чем сказано в архиве (%1 байт)</source>
        <translation>it is longer than the archive says (%1 bytes)</translation>
    </message>
    <message>
        <source>это не обычный файл, а ссылка или устройство</source>
        <translation>it is a link or a device, not a regular file</translation>
    </message>
    <message>
        <source>его имя выводит за папку программы</source>
        <translation>its name leads out of the program folder</translation>
    </message>
    <message>
        <source>на диске нет места (свободно %1 байт)</source>
        <translation>the disk is full (%1 bytes free)</translation>
    </message>
    <message>
        <source>на диске нет места</source>
        <translation>the disk is full</translation>
    </message>
    <message>
        <source>ошибка записи: %1</source>
        <translation>write error: %1</translation>
    </message>
    <message>
        <source> Произошла ошибка при скачивании файла %1: он больше допустимых %2 байт, приём остановлен.</source>
        <translation> Error downloading %1: it is larger than the allowed %2 bytes; the download was stopped.</translation>
    </message>
    <message>
        <source> Произошла ошибка при скачивании файла %1: сервер не сообщил длину файла, приём остановлен.</source>
        <translation> Error downloading %1: the server did not tell the file length; the download was stopped.</translation>
    </message>
    <message>
        <source> Произошла ошибка при скачивании файла %1: переадресация на %2 отклонена (другой сервер).</source>
        <translation> Error downloading %1: the redirect to %2 was refused (another server).</translation>
    </message>
    <message>
        <source> Произошла ошибка при скачивании файла %1: больше %2 переадресаций.</source>
        <translation> Error downloading %1: more than %2 redirects.</translation>
    </message>
    <message>
        <source> Произошла ошибка при скачивании файла %1: на диске нет места для %2.</source>
        <translation> Error downloading %1: the disk has no room for %2.</translation>
    </message>
    <message>
        <source>архив %1 не подписан (нет файла %2), а ключ %3 требует подписи</source>
        <translation>the archive %1 is not signed (no %2), but the key %3 requires a signature</translation>
    </message>
    <message>
        <source>подпись архива %1 не сходится с ключом %2</source>
        <translation>the signature of the archive %1 does not match the key %2</translation>
    </message>
    <message>
        <source>ключ %1 не читается: %2</source>
        <translation>the key %1 cannot be read: %2</translation>
    </message>
    <message>
        <source> Подпись архива %1 проверена ключом %2.</source>
        <translation> The signature of the archive %1 was verified with the key %2.</translation>
    </message>
    <message>
        <source>Не могу создать папку%1</source>
        <translation>Cannot create the folder %1</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>файлы</source>
        <translation>files</translation>
    </message>
    <message>
        <source>Игры (.jad, .jar) для закачки в телефон; если Tellurin уже запущен, они передаются в его окно.</source>
        <translation>Games (.jad, .jar) to install on the phone; if Tellurin is already running, they are handed to its window.</translation>
    </message>
    <message>
        <source>[файлы…]</source>
        <translation>[files…]</translation>
    </message>
</context>
</TS>
