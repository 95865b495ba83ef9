<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_GB" sourcelanguage="pl_PL">
<context>
    <name>ORLIX_ADDRESS</name>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>Nadawanie numeru identyfikacyjnego</source>
        <translation>Address assignment</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>Aktualny adres</source>
        <translation>Current address</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>Nowy adres</source>
        <translation>New address</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>Odczytany adres</source>
        <translation>Address read</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>Nadaj</source>
        <translation>Assign</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>Nadaj przez adres 0</source>
        <translation>Assign through address 0</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>Odczytaj adres</source>
        <translation>Read address</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>Zamknij</source>
        <translation>Close</translation>
    </message>
</context>
<context>
    <name>ORLIX_CONNECTOR</name>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>Wybór złącza</source>
        <translation>Connector selection</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>COM1</source>
        <translation>COM1</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>niedostępny</source>
        <translation>unavailable</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>COM2</source>
        <translation>COM2</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>COM3</source>
        <translation>COM3</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>COM4</source>
        <translation>COM4</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>Anuluj</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>ORLIX_IO_EDITOR</name>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>Edytor WeWy</source>
        <translation>I/O editor</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>Odczyt</source>
        <translation>Read</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>Zapis</source>
        <translation>Write</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>Adres początkowy</source>
        <translation>Start address</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>Liczba bajtów</source>
        <translation>Number of bytes</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>Bajt 1</source>
        <translation>Byte 1</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>Bajt 2</source>
        <translation>Byte 2</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>Bajt 3</source>
        <translation>Byte 3</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>Bajt 4</source>
        <translation>Byte 4</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>Bajt 5</source>
        <translation>Byte 5</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>Bajt 6</source>
        <translation>Byte 6</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>Bajt 7</source>
        <translation>Byte 7</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>Bajt 8</source>
        <translation>Byte 8</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>Bajt 9</source>
        <translation>Byte 9</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>Bajt 10</source>
        <translation>Byte 10</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>Czytaj</source>
        <translation>Read</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>Zapisz</source>
        <translation>Write</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>Wynik</source>
        <translation>Result</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>Zamknij</source>
        <translation>Close</translation>
    </message>
</context>
<context>
    <name>ORLIX_MODEM_CONFIG</name>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>Konfiguracja modemu</source>
        <translation>Modem configuration</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>Modem</source>
        <translation>Modem</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>nie dostępny</source>
        <translation>not available</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>Numery telefonów w pamięci modemu</source>
        <translation>Telephone numbers in the modem&apos;s memory</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>Dwuklik lub Enter: zapisz nowy numer w pamięci modemu</source>
        <translation>Double click or Enter: store a new number in the modem&apos;s memory</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>brak numeru</source>
        <translation>no number</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>Rejestry</source>
        <translation>Registers</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>Odbieraj po sygnałach (S0)</source>
        <translation>Answer after rings (S0)</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>Liczba sygnałów przed odebraniem połączenia, 0: nie odbieraj</source>
        <translation>Rings before a call is answered, 0: do not answer</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>Znak końca transmisji danych (S2)</source>
        <translation>Escape character (S2)</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>Znak wysyłany trzy razy, aby wrócić do trybu poleceń (S2)</source>
        <translation>Character sent three times to return to command mode (S2)</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>Czas oczekiwania na połączenie (S7) [s]</source>
        <translation>Connection wait time (S7) [s]</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>Jak długo modem czeka na nośną po wybraniu numeru</source>
        <translation>How long the modem waits for a carrier after dialing</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>Czas trwania pauzy (S8) [s]</source>
        <translation>Dial pause (S8) [s]</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>Długość pauzy wybieranej przecinkiem</source>
        <translation>Length of the pause dialed with a comma</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>Kontrola czasu zakłóceń (S10)</source>
        <translation>Disturbance time check (S10)</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>Czas zaniku nośnej tolerowany przez modem (S10)</source>
        <translation>Loss of carrier the modem tolerates (S10)</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>Ustawienia</source>
        <translation>Settings</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>Maksymalna prędkość połączenia</source>
        <translation>Maximum connection speed</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>AT&amp;U</source>
        <translation>AT&amp;U</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>automatycznie</source>
        <translation>automatic</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>300 bps</source>
        <translation>300 bps</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>1200 bps</source>
        <translation>1200 bps</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>2400 bps</source>
        <translation>2400 bps</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>4800 bps</source>
        <translation>4800 bps</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>7200 bps</source>
        <translation>7200 bps</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>9600 bps</source>
        <translation>9600 bps</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>12000 bps</source>
        <translation>12000 bps</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>14400 bps</source>
        <translation>14400 bps</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>16800 bps</source>
        <translation>16800 bps</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>19200 bps</source>
        <translation>19200 bps</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>21600 bps</source>
        <translation>21600 bps</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>24000 bps</source>
        <translation>24000 bps</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>26400 bps</source>
        <translation>26400 bps</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>28000 bps</source>
        <translation>28000 bps</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>28800 bps</source>
        <translation>28800 bps</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>29333 bps</source>
        <translation>29333 bps</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>30666 bps</source>
        <translation>30666 bps</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>31200 bps</source>
        <translation>31200 bps</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>32000 bps</source>
        <translation>32000 bps</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>33333 bps</source>
        <translation>33333 bps</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>33600 bps</source>
        <translation>33600 bps</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>34666 bps</source>
        <translation>34666 bps</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>36000 bps</source>
        <translation>36000 bps</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>37333 bps</source>
        <translation>37333 bps</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>38666 bps</source>
        <translation>38666 bps</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>40000 bps</source>
        <translation>40000 bps</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>41333 bps</source>
        <translation>41333 bps</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>42666 bps</source>
        <translation>42666 bps</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>44000 bps</source>
        <translation>44000 bps</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>45333 bps</source>
        <translation>45333 bps</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>46666 bps</source>
        <translation>46666 bps</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>48000 bps</source>
        <translation>48000 bps</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>49333 bps</source>
        <translation>49333 bps</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>50666 bps</source>
        <translation>50666 bps</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>52000 bps</source>
        <translation>52000 bps</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>53333 bps</source>
        <translation>53333 bps</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>54666 bps</source>
        <translation>54666 bps</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>56000 bps</source>
        <translation>56000 bps</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>Minimalna prędkość połączenia</source>
        <translation>Minimum connection speed</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>AT&amp;N</source>
        <translation>AT&amp;N</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>Prędkość na łączu RS</source>
        <translation>Speed on the RS line</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>AT&amp;B</source>
        <translation>AT&amp;B</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>&amp;B0 zmienna, jak na łączu</source>
        <translation>&amp;B0 variable, as on the line</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>&amp;B1 stała</source>
        <translation>&amp;B1 fixed</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>&amp;B2 stała przy odbieraniu</source>
        <translation>&amp;B2 fixed when answering</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>Konfiguracja startowa</source>
        <translation>Start-up configuration</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>ATY</source>
        <translation>ATY</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>Y0 profil 0</source>
        <translation>Y0 profile 0</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>Y1 profil 1</source>
        <translation>Y1 profile 1</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>Y2 profil 2</source>
        <translation>Y2 profile 2</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>Y3 profil 3</source>
        <translation>Y3 profile 3</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>Y4 profil 4</source>
        <translation>Y4 profile 4</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>Echo poleceń</source>
        <translation>Command echo</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>Echo lokalne danych</source>
        <translation>Local echo of data</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>Polecenia</source>
        <translation>Commands</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>ATZ</source>
        <translation>ATZ</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>Z0 profil 0</source>
        <translation>Z0 profile 0</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>Z1 profil 1</source>
        <translation>Z1 profile 1</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>Z2 profil 2</source>
        <translation>Z2 profile 2</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>Z3 profil 3</source>
        <translation>Z3 profile 3</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>Z4 profil 4</source>
        <translation>Z4 profile 4</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>Z5 profil 5</source>
        <translation>Z5 profile 5</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>Resetuj</source>
        <translation>Reset</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>AT&amp;T</source>
        <translation>AT&amp;T</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>&amp;T0 koniec testu</source>
        <translation>&amp;T0 end of test</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>&amp;T1 lokalna pętla analogowa</source>
        <translation>&amp;T1 local analogue loop</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>&amp;T3 lokalna pętla cyfrowa</source>
        <translation>&amp;T3 local digital loop</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>&amp;T4 zgoda na zdalną pętlę cyfrową</source>
        <translation>&amp;T4 allow a remote digital loop</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>&amp;T5 odmowa zdalnej pętli cyfrowej</source>
        <translation>&amp;T5 refuse a remote digital loop</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>&amp;T6 zdalna pętla cyfrowa</source>
        <translation>&amp;T6 remote digital loop</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>&amp;T7 zdalna pętla cyfrowa z autotestem</source>
        <translation>&amp;T7 remote digital loop with self-test</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>&amp;T8 lokalna pętla analogowa z autotestem</source>
        <translation>&amp;T8 local analogue loop with self-test</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>Testuj</source>
        <translation>Test</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>Zapisz do konfiguracji 0</source>
        <translation>Save to configuration 0</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>Zapisz do konfiguracji 1</source>
        <translation>Save to configuration 1</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>Zamknij</source>
        <translation>Close</translation>
    </message>
</context>
<context>
    <name>ORLIX_MODEM_CONNECT</name>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>Połączenie przez modem</source>
        <translation>Connection through the modem</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>Modem</source>
        <translation>Modem</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>nie dostępny</source>
        <translation>not available</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>Numer telefonu</source>
        <translation>Telephone number</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>Numer telefonu modemu po drugiej stronie</source>
        <translation>Telephone number of the modem at the other end</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>Wybieranie</source>
        <translation>Dialing</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>ATDT / ATDP</source>
        <translation>ATDT / ATDP</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>tonowe</source>
        <translation>tone</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>impulsowe</source>
        <translation>pulse</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>Wybieranie ręczne na aparacie telefonicznym</source>
        <translation>Manual dialing on the telephone set</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>Połącz</source>
        <translation>Connect</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>Anuluj</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>ORLIX_MODEM_DIALING</name>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>Wybieranie numeru</source>
        <translation>Dialing</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>wybieram numer połączenia</source>
        <translation>dialing the number</translation>
    </message>
    <message>
        <location filename="../panels/OrlixG.Uir"/>
        <source>Anuluj</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>VEXA_PROGRESS</name>
    <message>
        <location filename="../panels/Vexa_G.Uir"/>
        <source>Odczyt zbioru danych</source>
        <translation>Reading the data file</translation>
    </message>
    <message>
        <location filename="../panels/Vexa_G.Uir"/>
        <source>Odczytano</source>
        <translation>Read</translation>
    </message>
    <message>
        <location filename="../panels/Vexa_G.Uir"/>
        <source>Liczba wierszy</source>
        <translation>Number of lines</translation>
    </message>
    <message>
        <location filename="../panels/Vexa_G.Uir"/>
        <source>Przerwij</source>
        <translation>Stop</translation>
    </message>
    <message>
        <location filename="../panels/Vexa_G.Uir"/>
        <source>Przerwij odczyt zbioru</source>
        <translation>Stop reading the file</translation>
    </message>
</context>
<context>
    <name>VEXA_COMMENT</name>
    <message>
        <location filename="../panels/Vexa_G.Uir"/>
        <source>Komentarz zbioru danych</source>
        <translation>Comment of the data file</translation>
    </message>
    <message>
        <location filename="../panels/Vexa_G.Uir"/>
        <source>Początek komentarza</source>
        <translation>Start of the comment</translation>
    </message>
    <message>
        <location filename="../panels/Vexa_G.Uir"/>
        <source>Koniec komentarza</source>
        <translation>End of the comment</translation>
    </message>
    <message>
        <location filename="../panels/Vexa_G.Uir"/>
        <source>Przerwij</source>
        <translation>Stop</translation>
    </message>
    <message>
        <location filename="../panels/Vexa_G.Uir"/>
        <source>Przerwij odczyt komentarza</source>
        <translation>Stop reading the comment</translation>
    </message>
</context>
<context>
    <name>Orlix</name>
    <message>
        <location filename="../orlix/link/config.cpp"/>
        <source>Wybierz typ połączenia.</source>
        <translation>Choose the link type.</translation>
    </message>
    <message>
        <location filename="../orlix/link/config.cpp"/>
        <source>Sposób realizacji sieci Orlix.</source>
        <translation>How the Orlix network is reached.</translation>
    </message>
    <message>
        <location filename="../orlix/link/config.cpp"/>
        <source>bezpośrednie połączenia przez RS</source>
        <translation>direct connection over RS</translation>
    </message>
    <message>
        <location filename="../orlix/link/config.cpp"/>
        <source>poprzez sieć TCP i server TCPOrlix</source>
        <translation>through the TCP network and the TCPOrlix server</translation>
    </message>
    <message>
        <location filename="../orlix/link/transport.cpp"/>
        <source>Wystapił błąd.</source>
        <translation>An error occurred.</translation>
    </message>
    <message>
        <location filename="../orlix/link/transport.cpp"/>
        <source>Brak połączenia ze serverem Orlix.</source>
        <translation>No connection to the Orlix server.</translation>
    </message>
    <message>
        <location filename="../orlix/modem/config_dialog.cpp"/>
        <source>Wystąpił błąd.</source>
        <translation>An error occurred.</translation>
    </message>
    <message>
        <location filename="../orlix/modem/config_dialog.cpp"/>
        <source>brak numeru</source>
        <translation>no number</translation>
    </message>
    <message>
        <location filename="../orlix/modem/config_dialog.cpp"/>
        <source>Podaj nowy numer telefonu.</source>
        <translation>Enter a new telephone number.</translation>
    </message>
    <message>
        <location filename="../orlix/modem/config_dialog.cpp"/>
        <source>Wpisz</source>
        <translation>Type it</translation>
    </message>
    <message>
        <location filename="../orlix/modem/config_dialog.cpp"/>
        <source>Zapis ustawień do konfiguracji użytkownika nr1 wykonany niepoprawnie.</source>
        <translation>Saving the settings to user configuration 1 failed.</translation>
    </message>
    <message>
        <location filename="../orlix/modem/config_dialog.cpp"/>
        <source>Rozkaz zapisu znaku końca transmisji danych wykonany niepoprawnie.</source>
        <translation>Writing the escape character failed.</translation>
    </message>
    <message>
        <location filename="../orlix/modem/config_dialog.cpp"/>
        <source>Rozkaz odblokowania kontroli czasu zakłóceń na łączu wykonany niepoprawnie.</source>
        <translation>Switching on the check of disturbances on the line failed.</translation>
    </message>
    <message>
        <location filename="../orlix/modem/config_dialog.cpp"/>
        <source>Rozkaz zablokowania kontroli czasu zakłóceń na łączu wykonany niepoprawnie.</source>
        <translation>Switching off the check of disturbances on the line failed.</translation>
    </message>
    <message>
        <location filename="../orlix/modem/config_dialog.cpp"/>
        <source>Zapis maksymalnej prędkości połączenia wykonany niepoprawnie.</source>
        <translation>Writing the maximum connection speed failed.</translation>
    </message>
    <message>
        <location filename="../orlix/modem/config_dialog.cpp"/>
        <source>Zapis minimalnej prędkości połączenia wykonany niepoprawnie.</source>
        <translation>Writing the minimum connection speed failed.</translation>
    </message>
    <message>
        <location filename="../orlix/modem/config_dialog.cpp"/>
        <source>Zapis trybu ustanawiania prędkości na łączu RS wykonany niepoprawnie.</source>
        <translation>Writing the speed mode of the RS line failed.</translation>
    </message>
    <message>
        <location filename="../orlix/modem/config_dialog.cpp"/>
        <source>Zapis konfiguracji startowej niepoprawny.</source>
        <translation>Writing the start-up configuration failed.</translation>
    </message>
    <message>
        <location filename="../orlix/modem/config_dialog.cpp"/>
        <source>Zapis aktywności echa lokalnego danych niepoprawny.</source>
        <translation>Writing the local echo of data failed.</translation>
    </message>
    <message>
        <location filename="../orlix/modem/config_dialog.cpp"/>
        <source>Rozkaz zapisu ilości sygnałów przy odbieraniu połączenia wykonany niepoprawnie.</source>
        <translation>Writing the number of rings before answering failed.</translation>
    </message>
    <message>
        <location filename="../orlix/modem/config_dialog.cpp"/>
        <source>Rozkaz zapisu czasu oczekiwania na połączenie wykonany niepoprawnie.</source>
        <translation>Writing the connection wait time failed.</translation>
    </message>
    <message>
        <location filename="../orlix/modem/config_dialog.cpp"/>
        <source>Rozkaz zapisu czasu trwania pauzy wykonany niepoprawnie.</source>
        <translation>Writing the dial pause failed.</translation>
    </message>
    <message>
        <location filename="../orlix/modem/config_dialog.cpp"/>
        <source>Zapis aktywności echa lokalnego niepoprawny.</source>
        <translation>Writing the command echo failed.</translation>
    </message>
    <message>
        <location filename="../orlix/modem/config_dialog.cpp"/>
        <source>Rozkaz resetowania wykonany niepoprawnie.</source>
        <translation>The reset command failed.</translation>
    </message>
    <message>
        <location filename="../orlix/modem/config_dialog.cpp"/>
        <source>Rozkaz testowania wykonany niepoprawnie.</source>
        <translation>The test command failed.</translation>
    </message>
    <message>
        <location filename="../orlix/modem/config_dialog.cpp"/>
        <source>Zapis ustawień do konfiguracji użytkownika nr0 wykonany niepoprawnie.</source>
        <translation>Saving the settings to user configuration 0 failed.</translation>
    </message>
    <message>
        <location filename="../orlix/modem/config_dialog.cpp"/>
        <source>Rozkaz zapisu maksymalnego czasu trwania zakłóceń na łączu wykonany niepoprawnie.</source>
        <translation>Writing the maximum disturbance time on the line failed.</translation>
    </message>
    <message>
        <location filename="../orlix/modem/connect_dialog.cpp"/>
        <source>Wykonaj.</source>
        <translation>Do this.</translation>
    </message>
    <message>
        <location filename="../orlix/modem/connect_dialog.cpp"/>
        <source>Wybierz numer na aparacie telefonicznym podłączonym do modemu. Potem naciśnij klawisz</source>
        <translation>Dial the number on the telephone set connected to the modem. Then press the key</translation>
    </message>
    <message>
        <location filename="../orlix/modem/dial_answer.cpp"/>
        <source>Wystąpił błąd podczas wybierania numeru połaczenia.</source>
        <translation>An error occurred while dialing the number.</translation>
    </message>
    <message>
        <location filename="../orlix/modem/dial_answer.cpp"/>
        <source>Brak sygnału na lini telefonicznej.</source>
        <translation>No dial tone on the telephone line.</translation>
    </message>
    <message>
        <location filename="../orlix/modem/dial_answer.cpp"/>
        <source>Brak odpowiedzi ze strony modemu o podanym numerze połączenia.</source>
        <translation>No answer from the modem at the number dialed.</translation>
    </message>
    <message>
        <location filename="../orlix/modem/dial_answer.cpp"/>
        <source>Połączenie o podanym numerze jest zajęte.</source>
        <translation>The number dialed is busy.</translation>
    </message>
    <message>
        <location filename="../orlix/modem/dial_answer.cpp"/>
        <source>Połączenie nawiązane.</source>
        <translation>Connected.</translation>
    </message>
    <message>
        <location filename="../orlix/modem/dial_answer.cpp"/>
        <source>Nawiązano połączenie z prędkością transmisji %sbps.</source>
        <translation>Connected at %s bps.</translation>
    </message>
    <message>
        <location filename="../orlix/modem/dialing.cpp"/>
        <source>wybieram numer połączenia</source>
        <translation>dialing the number</translation>
    </message>
    <message>
        <location filename="../orlix/modem/dialing.cpp"/>
        <source>rozłączam modem od lini telefonicznej</source>
        <translation>disconnecting the modem from the telephone line</translation>
    </message>
    <message>
        <location filename="../orlix/modem/dialing.cpp"/>
        <source>oczekuję na połączenie</source>
        <translation>waiting for the connection</translation>
    </message>
    <message>
        <location filename="../orlix/modem/modem_panels.cpp"/>
        <source>nie dostępny</source>
        <translation>not available</translation>
    </message>
    <message>
        <location filename="../orlix/services/selection_dialogs.cpp"/>
        <source>niedostępny</source>
        <translation>unavailable</translation>
    </message>
    <message>
        <location filename="../orlix/services/selection_dialogs.cpp"/>
        <source>zajęty</source>
        <translation>busy</translation>
    </message>
    <message>
        <location filename="../orlix/services/selection_dialogs.cpp"/>
        <source>wolny</source>
        <translation>free</translation>
    </message>
    <message>
        <location filename="../orlix/services/selection_dialogs.cpp"/>
        <source>wiadomość</source>
        <translation>message</translation>
    </message>
    <message>
        <location filename="../orlix/services/selection_dialogs.cpp"/>
        <source>musisz coś wybrać</source>
        <translation>you must choose something</translation>
    </message>
</context>
<context>
    <name>Vexa</name>
    <message>
        <location filename="../vexa/datafile.cpp"/>
        <source>Wystąpił błąd.</source>
        <translation>An error occurred.</translation>
    </message>
    <message>
        <location filename="../vexa/datafile.cpp"/>
        <source>Nie umiem odczytać zbioru danych wejściowych.</source>
        <translation>Cannot read the input data file.</translation>
    </message>
    <message>
        <location filename="../vexa/sysinfo.cpp"/>
        <source>Nie możliwe jest określenie bieżącego katalogu programu.</source>
        <translation>The program&apos;s current folder cannot be determined.</translation>
    </message>
    <message>
        <location filename="../vexa/sysinfo.cpp"/>
        <source>Nie możliwe jest odnalezienie zbioru z grafiką interfejsu użytkownika.</source>
        <translation>The file with the user interface&apos;s graphics cannot be found.</translation>
    </message>
</context>
</TS>
