#pragma once
#include "coordinator/record.h"

#include <cstdint>

// KTR218user: the PC user program of the KTR218 ZigBee coordinator of sampling pump
// modules. All state is process-wide and lives from start-up to the end of the process;
// everything after start-up runs in callbacks on the one thread of the event loop.

#define KTR218_PROGRAM_NAME "KTR218user"
#define KTR218_VERSION "1.01"
#define KTR218_TITLE                                                                               \
    "User program for ZigBee Coordinator of Sampling Pump Module, model KTR218"                    \
    ", software version:" KTR218_VERSION
#define KTR218_APP_ERROR_TITLE "Error occured."
// The program's fixed identifier in the launcher's association file.
#define KTR218_GUID "{6F1C2A9E-3B7D-4E52-9A1F-0C8D2B4E7A31}"

enum { DEVICE_LIST_SIZE = 20 };

// One pump module seen in the coordinator's records.
struct DeviceSlot {
    unsigned char used;
    uint32_t identityLow;
    uint32_t identityHigh;
    int previewPanel; // 0 while the slot is free
    char serialText[9];
};

extern unsigned char CoordinatorAddress;
extern int MainPanel;
extern int RetryCount;
extern double PollingInterval;
extern int TimeSource; // 0 PC, 1 module
extern DeviceSlot DeviceList[DEVICE_LIST_SIZE];
// Set by the quit control: a tick that let the user's events in ends at once.
extern int ProgramQuitting;

// ---- start-up and quitting ----
struct CommandLine {
    int portGiven;
    int port;
    int associationMode;
};
void ParseCommandLine(int argc, char* argv[], CommandLine* cl);
int KTR218user_Main(int argc, char* argv[]);
// Registers the program's callbacks and declares the controls of its panels.
void Fun_RegisterPanels(void);
void InicjujZmienne(void);                  // initialise variables
int WyswietlGrafikeEkrGl(const char* path); // load and show the main screen
void WycofajGrafikeEkrGl(void);             // discard the main screen
void UaktualnijNastawyEkrGl(void);          // refresh the main screen's settings
int CbkFun_Exit(int panel, int control, int event, void* callbackData, int eventData1,
                int eventData2);

// ---- configuration file (KTR218user.kfg) ----
enum { KTR218_CONFIG_CANNOT_OPEN = 12 }; // result of reading a file that cannot be opened
int OdczytanieZbioruKonfiguracyjnego(const char* path); // read the configuration file
void ZapiszZbiorKonfiguracyjny(const char* path);       // save the configuration file

// ---- launcher association ----
int Fun_WriteAssociation(void);

// ---- polling ----
// The values of one record, as the record service passes them on.
using DecodedRecord = KTR218Record;
// 0 when every field the program uses holds hexadecimal digits, else -1.
int Fun_DecodeRecord(const char* record, DecodedRecord* out);
int CbkFun_MainTimer(int panel, int control, int event, void* callbackData, int eventData1,
                     int eventData2);
void Fun_RecivedRecordService(const char* record);
// Forgets what the polling showed of the link and the modules (at start-up).
void Fun_ResetPolling(void);
// The link's wait function (Orlix_UstawFunkcjeCzekania): lets the user's events in while
// the link waits for a reply. Meanwhile Fun_LinkBusy is 1: a tick is refused, a command
// deferred (Fun_SendDeferredCommands sends it once the exchange is over).
void Fun_LetEventsInWhileLinkWaits(void);
int Fun_LinkBusy(void);
int Fun_InPollingTick(void); // 1 while a polling tick runs
// During a polling tick a hidden preview screen is not written for each record: it shows its
// module's latest record when the drain is over, or at once through Fun_ShowWaitingValues
// (slot -1: every slot; a slot with nothing waiting is left as it is).
void Fun_ShowWaitingValues(int slot);
// Longest time in seconds that a tick kept the window from handling events, since the
// last reset; and how many times a lost link was opened again.
double Fun_LongestBusySeconds(void);
int Fun_LinkRecoveries(void);

// ---- device list ----
void Fun_MakeSerialText(uint64_t identity, char serialText[9]);
int Fun_FindFirstFreePositionOnDeviceList(void);
int Fun_AddDeviceToList(uint32_t identityLow, uint32_t identityHigh);
// The 64-bit identity of the module in a used slot, and the used slot of an identity (-1).
uint64_t Fun_SlotIdentity(int slot);
int Fun_FindSlot(uint64_t identity);
int Fun_SlotOfPanel(int previewPanel); // the slot whose preview screen it is, or -1
int CbkFun_List(int panel, int control, int event, void* callbackData, int eventData1,
                int eventData2);
int CbkFun_Hide(int panel, int control, int event, void* callbackData, int eventData1,
                int eventData2);

// ---- preview screens ----
void Fun_AddValuesToPrevScr(int slot, unsigned char status, uint16_t networkAddress, float flowRate,
                            float setPoint, float aux1, float aux2, unsigned char level);
int ClbkFun_PrevScr_PowerOnOff(int panel, int control, int event, void* callbackData,
                               int eventData1, int eventData2);
int ClbkFun_PrevScr_FlowRateSP(int panel, int control, int event, void* callbackData,
                               int eventData1, int eventData2);
int ClbkFun_TimeSource(int panel, int control, int event, void* callbackData, int eventData1,
                       int eventData2);
// Sends the power and set-point commands deferred while the link was busy, in the order
// they were asked for (the latest value of each control); drops them once the program quits.
void Fun_SendDeferredCommands(void);
