// The sprite-script interpreter: a table of numbered slots, each running a small threaded program
// out of the compiled-in code table. Code is addressed by 32-bit code addresses (numeric tokens, never
// machine pointers), so saved scripts stay valid from run to run.
#pragma once

#include <cstdint>

constexpr uint32_t kScriptCodeBase = 0x1029F20C;  // code address of word 0
constexpr int32_t kScriptCodeWords = 883;
constexpr uint32_t kScriptDescriptorBase = 0x10266958;  // descriptor of command 0; 8 apart
constexpr int32_t kScriptCommandCount = 42;
constexpr int32_t kScriptVarCount = 19;

// Command numbers, in descriptor order.
enum ScriptCommand : int32_t {
  CMD_GOTO, CMD_IF, CMD_ENDIF, CMD_ELSE, CMD_GOSUB, CMD_RETURN, CMD_DO, CMD_PUSHVAR, CMD_POPVAR,
  CMD_LOOP, CMD_REPEAT, CMD_UNTIL, CMD_END, CMD_WAIT, CMD_NOP, CMD_SETTEXT, CMD_SETVAR, CMD_ADD,
  CMD_SUB, CMD_AND, CMD_MUL, CMD_MULVAR, CMD_DIV, CMD_DIVVAR, CMD_MOD, CMD_MODVAR, CMD_ADDVAR,
  CMD_COPYVAR, CMD_RANDOM, CMD_SPAWN, CMD_SET_OBJ_ID, CMD_SET_OBJ_ACT, CMD_PutSpriteVAR,
  CMD_PutSpriteIM, CMD_Put3DSpriteIM, CMD_RemoveSprite, CMD_ResetScale, CMD_ReduceScale,
  CMD_IncreaseScale, CMD_ResetRotation, CMD_ReduceRotation, CMD_IncreaseRotation,
};
constexpr uint32_t ScriptDescriptor(int32_t command) { return kScriptDescriptorBase + 8u * static_cast<uint32_t>(command); }
constexpr uint32_t ScriptCodeAddress(int32_t word) { return kScriptCodeBase + 4u * static_cast<uint32_t>(word); }
// The position of code address 0: a script there holds its slot but never runs. A script started
// outside the code, or loaded with a position outside it, stands here.
constexpr int32_t kNowherePosition = static_cast<int32_t>(0u - kScriptCodeBase) >> 2;

enum ScriptState : int32_t { SCRIPT_RUNNING = 1, SCRIPT_WAITING = 2, SCRIPT_HELD = 3, SCRIPT_ENDED = 4 };

// One script; the layout is also the save image.
struct tagSCRIPT {
  int32_t text;
  int32_t slot;
  int32_t position;
  int32_t startPosition;
  int32_t lastPosition;
  uint32_t codeBase;
  int32_t state;
  int32_t stackIndex;
  int32_t stack[20];
  int32_t ifDepth;
  int32_t gosubDepth;
  int32_t loopDepth;
  int32_t nextRunTime;
  int32_t serviceInterval;
  int32_t vars[kScriptVarCount];
  uint8_t spriteState[72];  // drawing state written by the screen sprites; offsets below are record offsets
};
static_assert(sizeof(tagSCRIPT) == 280);
constexpr int kScriptFrameRefOffset = 248;
constexpr int kScriptShownOffset = 276;
// Where the screen sprites keep the address of the picture a script was last drawn from.
constexpr int kScriptPictureOffset = 260;

int32_t ScriptShown(const tagSCRIPT& s);
void ScriptSetShown(tagSCRIPT& s, int32_t shown);
void ScriptSetFrameRef(tagSCRIPT& s, uint32_t ref);
float ScriptFloatVar(const tagSCRIPT& s, int index);
void ScriptSetFloatVar(tagSCRIPT& s, int index, float value);

// The compiled-in programs and the custom-animation entry points (types 0 to 3).
extern const int32_t* const kScriptCode;
extern const uint32_t gScriptStartAddresses[4];
extern const uint32_t kScriptCommands[kScriptCommandCount + 1];

extern int32_t gScriptInitialised;
extern int32_t gScriptTableSize;
extern int32_t gScriptTickTotal;
extern int32_t gScriptTickTime;
extern tagSCRIPT* gScriptCurrent;
// The code the interpreter runs: kScriptCode unless a test puts its own 883 words here before start-up.
extern const int32_t* gScriptCodeWords;
// Commands run since start-up, by command number: the level-exit line reports which ones the park's
// scripts reached.
extern uint32_t gScriptCommandsRun[kScriptCommandCount];

int32_t SCR_CodeWord(uint32_t address);

void SCR_InitScriptSystem();
void SCR_CloseScriptSystem();
void SCR_ScriptTick();
int32_t DoScript();

// `start` is a code address; for the ESP_ calls 0 to 3 name one of the sprite's custom animations.
int32_t SCR_SpawnScript(uint32_t start, int32_t objectId, float x, float y, float z);
int32_t ESP_SpawnScript(uint32_t start, int32_t spriteSet, int32_t sprite, int32_t action, float x, float y, float z);
void SCR_KillScript(int32_t slot);
void SCR_SetVariable(int32_t slot, int32_t index, int32_t value);
void SCR_SetFloatVariable(int32_t slot, int32_t index, float value);
void SCR_SetServiceInterval(int32_t slot, int32_t interval);
void SCR_SetScriptPosition(int32_t slot, float x, float y, float z, int32_t facing);
void SCR_GetScriptPosition(int32_t slot, float* x, float* y, float* z, int32_t* facing);
void ESP_ForceGoto(int32_t slot, uint32_t start);
bool ESP_RURunningThis(int32_t slot, uint32_t start);
int32_t ESP_Spawn2DCopyOfScriptAt(int32_t source, float x, float y, float z, float scale);
void ESP_Update2DScript(int32_t copy, int32_t source);
void ESP_FixSpriteIDsFromDetail();
// The record in a used slot of a running system, else none.
tagSCRIPT* SCR_GetScript(int32_t slot);

int SCR_SaveAllScripts(void* stream);
int SCR_LoadAllScripts(void* stream);

// Script code errors: reported and otherwise ignored.
void SCR_Error(const char* text);
// Runs one command's handler (command numbers 15 to 41; the interpreter's own are in DoScript).
void SCR_RunDataCommand(int32_t command);
// Reads the next operand of the current script.
int32_t SCR_Operand();
