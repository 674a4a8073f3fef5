<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ru">
<context>
    <name>CatalogueText</name>
    <message>
        <source>База %1 отклонена: %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>файл больше %1 байт</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>это не обычный файл</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>строка %1: значение длиннее %2 байт</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>строка %1: папки вложены глубже %2 уровней</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>строка %1: записей (моделей, папок и игр) больше %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Открыта последняя исправная база %1.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>GameChecks</name>
    <message>
        <source>в файле .jad нет %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>в описании внутри .jar нет %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ни в .jad, ни в .jar нет %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>не читается файл .jad (%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>не читается описание внутри .jar (%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>MIDlet-Jar-Size в .jad — не число: «%1»</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>размер .jar — %1 байт, а в .jad указано %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 в .jad («%2») и в .jar («%3») не совпадают</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>игре нужен %1, а %2 поддерживает %3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>игре нужна %1, а у %2 — %3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>телефон запишет %1 под именем %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Разработчик:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Версия:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Профиль:</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Icons</name>
    <message>
        <source>Java игры для SGH</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Messages</name>
    <message>
        <source>Да</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Нет</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Нет для всех</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Да для всех</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PluginBinding</name>
    <message>
        <source>Модуль %1 не загружен (%2)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Не удалось загрузить модуль %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>неизвестная ошибка</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>В модуле %1 нет функций: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Телефон не подключен</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>В модуле %1 нет функции %2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TAboutForm</name>
    <message>
        <source>О программе...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Что это такое?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Программа предназначена для удобной работы с Java приложениями. Она позволяет увидеть скриншот приложения, его описание и размер ещё до того, как оно будет закачано в телефон. Всё, что вы делаете с её помощью, вы делаете на свой страх и риск.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Поддерживаемые модели телефонов</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Всего в базе игр: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Версия базы: %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TAppSettings</name>
    <message>
        <source>Не удалось инициализировать библиотеку шифрования</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Файл ключа %1 не является обычным файлом</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Файл ключа %1 принадлежит другому пользователю</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Файл ключа %1 повреждён; удалите его и введите пароль заново</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Не могу открыть файл ключа %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Не могу создать папку %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Не могу создать файл ключа %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Не могу записать файл ключа %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Не могу создать временный файл рядом с %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Не могу заменить файл %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ошибка записи файла %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 не может содержать перевод строки</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Порт прокси-сервера &quot;%1&quot; не является числом</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Скорость порта &quot;%1&quot; не является числом</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Не могу открыть файл настроек %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ошибка чтения файла настроек %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>В файле настроек %1 нет строки %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Строка %1 файла настроек %2 (режим обновления) не является числом: &quot;%3&quot;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Строка %1 файла настроек %2 (порт прокси-сервера) не является числом: &quot;%3&quot;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Сохранённый пароль прокси-сервера не удалось расшифровать; введите его заново</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Строка %1 файла настроек %2 (скорость порта) не является числом: &quot;%3&quot;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Адрес сервера обновлений</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Хост прокси-сервера</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Порт прокси-сервера</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Имя пользователя прокси-сервера</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Com порт</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Скорость порта</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Язык</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Знак &quot;%1&quot; нельзя записать в файл настроек (кодировка Windows-1251)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Текст настроек нельзя записать в кодировке Windows-1251</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TCatalogue</name>
    <message>
        <source>Неверный уровень (%1) для элемента &quot;%2&quot; в строке %3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Не могу открыть файл %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ошибка чтения файла %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Не могу создать файл %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ошибка записи файла %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Новости</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TCommPortForm</name>
    <message>
        <source>%1 или %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Настройка соединения</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Настройка internet обновления</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Адрес сервера обновлений:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Обновлять только xml базу</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Обновлять xml базу и скриншоты</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Обновлять всю базу целиком</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Обновлять картинки директорий</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Прокси сервер</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Использовать прокси сервер</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Хост:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Порт:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Имя:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Пароль:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Соединение с телефоном</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Com порт:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Скорость:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Язык:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Как в системе</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Другой язык — при следующем запуске программы.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Сохранить</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Порт &quot;%1&quot; не подходит: выберите COM1 … COM16.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Скорость &quot;%1&quot; не подходит: выберите %2 бит/с.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TDemoDriver</name>
    <message>
        <source>Показать версии Tellurin и модуля Zorvik.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Каталог Java-игр для телефонов Samsung SGH и их закачка в телефон.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Модуль: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Модуль: не загружен (%1)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>THistoryForm</name>
    <message>
        <source>История версий</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Не удаётся открыть файл %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TMainForm</name>
    <message>
        <source>Соединение не установлено</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Соединиться с телефоном</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>%n игра</source>
        <translation type="unfinished">
            <numerusform></numerusform>
            <numerusform></numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n игры</source>
        <translation type="unfinished">
            <numerusform></numerusform>
            <numerusform></numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n игр</source>
        <translation type="unfinished">
            <numerusform></numerusform>
            <numerusform></numerusform>
        </translation>
    </message>
    <message>
        <source>нет игр</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1, %2 байт</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Настройки соединения</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Обновить базу</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Перекомпилировать java</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Выход</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Поиск игры (Ctrl+F)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Название:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Размер:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Прислал:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>WAP ссылка:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Описание:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Закачать игру в телефон</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Скачать скриншот</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Скачать игру</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Прервать передачу</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Файл</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Отключиться от телефона</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Перекомпилировать Java</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Настройки</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Автоматическая компиляция Java</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Помощь</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>О программе...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>История версий</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Не удаётся открыть картинку %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Не могу создать папку%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 байт</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Не удаётся открыть файл %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Идёт передача в телефон. Прервать её и закрыть программу?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Идёт загрузка. Закрыть программу, когда она закончится?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Соединение установлено</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>телефон отсоединён от компьютера</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>связь с телефоном потеряна</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Телефон отсоединён</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Телефон отключён</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Телефон подключён</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>файл уже есть в телефоне</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>файл не найден</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ошибка чтения файла</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>передача отменена</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>телефон не принял файл</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Игра не может быть закачана: имя файла &quot;%1&quot; в базе недопустимо.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>реестр не записан</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>телефон не принял файл %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> Из телефона удалён файл %1 незакачанной игры %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> Файл %1 не удалён из телефона: %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> В телефон возвращён прежний файл %1 игры %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> Прежний файл %1 не возвращён в телефон: %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> Порт &quot;%1&quot; не из COM1 … COM16: соединение через COM1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> Не удалось установить соединение с телефоном. %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> Установлено соединение с телефоном %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> Соединение с телефоном разорвано.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> Телефон отсоединён от компьютера: проверьте кабель и соединитесь снова.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> Связь с телефоном потеряна.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Соединение с телефоном не установлено. Соединиться?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> Дождитесь окончания текущей операции.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> Отмена передачи...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Файл %1 не найден: игра %2 не закачана.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Файл %1 не прочитан из телефона: игра не закачана, прежняя осталась.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> Файл %1 отправлен в телефон.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> Игра %1 закачана до отмены.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> Закачка игры %1 отменена.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Файл %1 не отправлен в телефон: %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> Прежний файл %1 вернётся в телефон при следующем соединении.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> Файл %1 будет удалён из телефона при следующем соединении.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Файлы не возвращены к прежнему виду: %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> В телефоне осталась прежняя версия игры %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> Игра %1 не прошла проверку: %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Не скачаны с сервера:
— %1.

</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Могут не заработать на телефоне:
— %1.

</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>всё равно закачать</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>закачать все</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>сначала скачать её</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>сначала скачать их</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>сначала скачать недостающие и закачать все</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Да — %1, Нет — ничего не закачивать.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Да — %1, Нет — закачать только остальные, Отмена — ничего не закачивать.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Да — %1, Нет — закачать только игры без замечаний, Отмена — ничего не закачивать.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> Закачка отменена.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>не скачана с сервера</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>не прошла проверку: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> Телефон должен быть подключен для закачки игры.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> Закачано игр: 0 из %1. Не закачаны: %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>отменена</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> Закачано игр: %1 из %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> Закачано игр: %1 из %2. Не закачаны: %3.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> Начинается компиляция java.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> Компиляция java прошла успешно.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Произошла ошибка компиляции java.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Компиляция java не выполнена: %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> Телефон должен быть подключен для перекомпиляции Java.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TUpdater</name>
    <message>
        <source>Не могу заменить файл %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>это не открытый ключ</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>файл не читается</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>UpdateText</name>
    <message>
        <source> Проверяю размер файла %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> Получение файла %1 (рамер %2 байт).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> Файл %1 успешно скачан! (%2байт.)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> Произошла ошибка при скачивании файла %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> Произошла ошибка при скачивании файла %1: сервер ответил HTTP %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> Сервер не сообщает размер файла %1, файл оставлен как есть.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Обновление прервано: %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Загрузка прервана: %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>сервер %1 недоступен</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>сервер %1 не принимает соединения</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>сервер %1 ответил на запрос файла %2 ошибкой HTTP %3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>прокси-сервер %1 недоступен</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>прокси-сервер %1 не принял имя пользователя и пароль</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> В настройках всё ещё адрес сервера из примера (%1): укажите адрес своего сервера обновлений.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Не удалось получить файлов: %1. Подробности в журнале.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Размер файла %1 изменился. Обновить?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>База данных успешно обновлена!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Игра успешно скачана!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Файл успешно загружен!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Не могу создать папку</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Не могу создать папку ./Base/screen/</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Не могу прочитать файл %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> Пропущено недопустимое имя файла: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Недопустимое имя файла: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> В архиве %1 нет файла Javadata.xml, база не заменена.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> База из архива %1 не принята, оставлена прежняя: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> Не удалось сохранить копию базы %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> Файл %1 из архива %2 не распакован: %3.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>он не относится к базе</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>он больше допустимых %1 байт</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>он сжат более чем в %1 раз</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>он длиннее, чем сказано в архиве (%1 байт)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>это не обычный файл, а ссылка или устройство</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>его имя выводит за папку программы</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>на диске нет места (свободно %1 байт)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>на диске нет места</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ошибка записи: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> Произошла ошибка при скачивании файла %1: он больше допустимых %2 байт, приём остановлен.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> Произошла ошибка при скачивании файла %1: сервер не сообщил длину файла, приём остановлен.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> Произошла ошибка при скачивании файла %1: переадресация на %2 отклонена (другой сервер).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> Произошла ошибка при скачивании файла %1: больше %2 переадресаций.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> Произошла ошибка при скачивании файла %1: на диске нет места для %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>архив %1 не подписан (нет файла %2), а ключ %3 требует подписи</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>подпись архива %1 не сходится с ключом %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ключ %1 не читается: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> Подпись архива %1 проверена ключом %2.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
