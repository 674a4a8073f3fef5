<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ru">
<context>
    <name>FileMan</name>
    <message>
        <source>Последовательных USB-устройств нет.</source>
        <translation>There are no USB serial devices.</translation>
    </message>
    <message>
        <source>Последовательные устройства: %1.</source>
        <translation>Serial devices: %1.</translation>
    </message>
    <message>
        <source>%1 не найден: нет ссылки ports/com%2 (%3 или %4) и нет %2-го устройства ttyACM/ttyUSB.</source>
        <translation>%1 not found: there is no link ports/com%2 (%3 or %4) and no ttyACM/ttyUSB device number %2.</translation>
    </message>
    <message>
        <source>%1 указывает на %2 (%3), а такого устройства нет.</source>
        <translation>%1 points to %2 (%3), but there is no such device.</translation>
    </message>
    <message>
        <source>Устройства %1 нет (кабель отключён?).</source>
        <translation>There is no device %1 (is the cable unplugged?).</translation>
    </message>
    <message>
        <source>Нет прав на открытие устройства %1. Выход: правило udev из пакета (60-zorvik.rules) даёт доступ вошедшему пользователю, переподключите кабель.</source>
        <translation>No permission to open the device %1. The fix: the package&apos;s udev rule (60-zorvik.rules) gives the logged-in user access, so reconnect the cable.</translation>
    </message>
    <message>
        <source>Нет прав на открытие устройства %1 (группа %2). Выход: правило udev из пакета (60-zorvik.rules) даёт доступ вошедшему пользователю, переподключите кабель; или вступите в группу устройства: sudo usermod -aG %2 $USER, затем войдите в систему заново.</source>
        <translation>No permission to open the device %1 (group %2). The fix: the package&apos;s udev rule (60-zorvik.rules) gives the logged-in user access, so reconnect the cable; or join the device&apos;s group: sudo usermod -aG %2 $USER, then log in again.</translation>
    </message>
    <message>
        <source>Устройство %1 занято: его держит %2.</source>
        <translation>The device %1 is busy: %2 is using it.</translation>
    </message>
    <message>
        <source>другая программа</source>
        <translation>another program</translation>
    </message>
    <message>
        <source>%1 не последовательный порт.</source>
        <translation>%1 is not a serial port.</translation>
    </message>
    <message>
        <source>Устройство %1 не открывается: %2.</source>
        <translation>The device %1 cannot be opened: %2.</translation>
    </message>
    <message>
        <source>Скорость %1 бит/с устройство %2 не поддерживает.</source>
        <translation>The device %2 does not support the speed of %1 bit/s.</translation>
    </message>
    <message>
        <source>Устройство %1 не открылось: %2.</source>
        <translation>The device %1 did not open: %2.</translation>
    </message>
    <message>
        <source>Устройство %1 не ответило «OK» на ATZ за %2 с: это не телефон, телефон выключен или ждёт на другой скорости.</source>
        <translation>The device %1 did not answer “OK” to ATZ within %2 s: it is not a phone, or the phone is switched off or waiting at another speed.</translation>
    </message>
    <message>
        <source>Устройство %1 разорвало связь в ответ на ATZ.</source>
        <translation>The device %1 hung up in reply to ATZ.</translation>
    </message>
    <message>
        <source>Устройство %1 ответило на ATZ не как телефон: «%2».</source>
        <translation>The device %1 did not answer ATZ the way a phone does: “%2”.</translation>
    </message>
    <message>
        <source>Скачивание файла %1</source>
        <translation>Downloading file %1</translation>
    </message>
    <message>
        <source>Пропущен файл без имени: %1</source>
        <translation>Skipped a file without a name: %1</translation>
    </message>
    <message>
        <source>Получение списка файлов: %1</source>
        <translation>Listing files: %1</translation>
    </message>
    <message>
        <source>Переход в каталог %1</source>
        <translation>Entering folder %1</translation>
    </message>
    <message>
        <source>Ошибка: Телефон не отвечает</source>
        <translation>Error: the phone does not answer</translation>
    </message>
    <message>
        <source>Получение списка файлов</source>
        <translation>Listing files</translation>
    </message>
    <message>
        <source>Телефон ещё принимает данные прерванной закачки: соединение повторяется, пока он её не бросит</source>
        <translation>The phone is still taking the data of an interrupted upload: connecting again until it gives up on it</translation>
    </message>
    <message>
        <source>Ошибка соединения с телефоном на COM%1</source>
        <translation>Cannot connect to the phone on COM%1</translation>
    </message>
    <message>
        <source>Инициализация телефона</source>
        <translation>Initializing the phone</translation>
    </message>
    <message>
        <source>Ошибка: телефон не отвечает на COM%1</source>
        <translation>Error: the phone does not answer on COM%1</translation>
    </message>
    <message>
        <source>Получение модели телефона</source>
        <translation>Getting the phone model</translation>
    </message>
    <message>
        <source>Модель телефона: %1</source>
        <translation>Phone model: %1</translation>
    </message>
    <message>
        <source>Ваша модель телефона %1 пока не поддерживается</source>
        <translation>Your phone model %1 is not supported yet</translation>
    </message>
    <message>
        <source>Активация режима PIMS&amp;FM</source>
        <translation>Switching on PIMS&amp;FM mode</translation>
    </message>
    <message>
        <source>Телефон отключён: нет устройства %1 (кабель вынут?)</source>
        <translation>Phone disconnected: the device %1 is gone (cable pulled out?)</translation>
    </message>
    <message>
        <source>Удаление файла %1</source>
        <translation>Deleting file %1</translation>
    </message>
    <message>
        <source>Неопознанный ответ телефона: %1</source>
        <translation>Unrecognized reply from the phone: %1</translation>
    </message>
    <message>
        <source>Закачка файла %1</source>
        <translation>Uploading file %1</translation>
    </message>
</context>
<context>
    <name>Zorvik</name>
    <message>
        <source>В данной папке уже находится максимальное количество файлов. Чтобы скопировать сюда файл, нужно удалить один из тех, что уже есть, и повторить попытку</source>
        <translation>This folder already holds the maximum number of files. To copy a file here, delete one of the files already in it and try again</translation>
    </message>
    <message>
        <source>Возвращён прежний файл %1</source>
        <translation>Restored the previous file %1</translation>
    </message>
    <message>
        <source>Не удалось вернуть прежний файл %1</source>
        <translation>Could not restore the previous file %1</translation>
    </message>
    <message>
        <source>Прежний файл %1 сохранён в %2</source>
        <translation>The previous file %1 is kept in %2</translation>
    </message>
    <message>
        <source>COM%1  (нет устройства)</source>
        <translation>COM%1  (no device)</translation>
    </message>
    <message>
        <source>Настройки</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>COM порт:</source>
        <translation>COM port:</translation>
    </message>
    <message>
        <source>Скорость:</source>
        <translation>Speed:</translation>
    </message>
    <message>
        <source>Режим работы PIMS&amp;&amp;FM</source>
        <translation>PIMS&amp;&amp;FM mode</translation>
    </message>
    <message>
        <source>Новый режим работы</source>
        <translation>New working mode</translation>
    </message>
    <message>
        <source>Авто bmp -&gt; ani</source>
        <translation>Auto bmp -&gt; ani</translation>
    </message>
    <message>
        <source>Авто ani -&gt; bmp</source>
        <translation>Auto ani -&gt; bmp</translation>
    </message>
    <message>
        <source>Авто mmf -&gt; mel</source>
        <translation>Auto mmf -&gt; mel</translation>
    </message>
    <message>
        <source>Авто mel -&gt; mmf</source>
        <translation>Auto mel -&gt; mmf</translation>
    </message>
    <message>
        <source>Компил. скрытую java</source>
        <translation>Compile hidden java</translation>
    </message>
    <message>
        <source>ОК</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
</context>
</TS>
