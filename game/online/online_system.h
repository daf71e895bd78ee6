// The game's one online system: the login details of the session, the connections to the online
// service, the publishing request and the park download. The frame ticks it once before the game
// system; its getters tell the rest of the game who is logged in and what they may do.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "game/online/ftp_client.h"
#include "game/online/library_connections.h"
#include "game/online/online_lists.h"
#include "studio/XnDynamicStringTemplate.h"


class CFSOnlineSystem {
 public:
  CFSOnlineSystem();
  ~CFSOnlineSystem();
  CFSOnlineSystem(const CFSOnlineSystem&) = delete;
  CFSOnlineSystem& operator=(const CFSOnlineSystem&) = delete;

  // The one online system, made on first use.
  static CFSOnlineSystem* Instance();
  static bool Exists();
  // Deletes the online system (the shell does at start and when the game ends).
  static void DeleteInstance();

  void Tick();
  // Ends everything but the login.
  void StopProcessing();

  int AreWeProcessing() const;
  int AreWeLoggedIn() const { return mLoggedIn; }
  int CanWeSendEmail() const;
  const char16_t* GetLoginCustomerName() const { return Text(mCustomerName); }
  const char16_t* GetLoginPassword() const { return Text(mPassword); }
  const char16_t* GetLoginEmailAddress() const { return Text(mEmailAddress); }
  int GetLoginPlayerID() const { return mPlayerId; }
  int GetLoginCustomerID() const { return mCustomerId; }
  uint32_t GetChildLock() const { return mChildLock; }
  int GetAvatarID() const { return mAvatarId; }

  // Login (online_login.cpp): opens the login panel; the callback learns the outcome once the
  // news after the login is done (0) or the panel was given up (1).
  void Login(OnlineCallback callback, const void* context);
  void DoLogin(const char16_t* name, const char16_t* password);
  void LoginConnectionCallback(int status, void* record);
  void CompleteLogin(int failed);
  void LoginRASCancelled();
  void InitLogin();
  void Logout();
  // News after a login: the server details, the game news and the server news.
  void LoggedInGetNews();
  void NewsConnectionCallback(int status, int request, void* record);
  void CompleteNews();
  void InitNews();

  // The steps of login, news, city, lists, upload and download (their own code).
  void TickLogin();
  void TickNews();
  void TickCity();
  void InitCity();
  void ReleaseLoginConnection();
  void ReleaseNewsConnection();
  void ResetNews();
  void ReleaseUploadServerConnection();
  void ResetUpload();
  void InitFTPDownload();
  bool AnyListPending() const;
  void CompleteUpload(int failed);

  // The park download (online_download.cpp).
  void RequestFTPDownload(const CFSOnlinePark& park, OnlineCallback callback, const void* context);
  void GotoPlayerRequestFTPDownloadByID(int32_t parkId, OnlineCallback callback, const void* context);
  void LoggedInGotoPlayerRequestFTPDownloadByID();
  void LoggedInRequestFTPDownload(const CFSOnlinePark* park);
  void FTPDownloadCallbackFn(int32_t event, int32_t value);
  void RequestNextFileForFTPDownload();
  void CompleteFTPDownload(int failed);
  void ReleaseFTPDownloadServerConnection();
  void ReportParkVisited();
  // The downloaded park's file (a game path).
  const char* ReturnFTPDownloadLocalPath() const;
  const CFSOnlinePark& GetFTPDownloadParkInfo() const { return mDownloadPark; }

  // Login.
  Auth* mLoginConnection = nullptr;
  OnlineCallback mLoginCallback = nullptr;
  const void* mLoginContext = nullptr;
  XnDynamicStringTemplate<char16_t> mCustomerName;
  XnDynamicStringTemplate<char16_t> mPassword;
  int32_t mPlayerId = 0;
  int32_t mCustomerId = 0;
  XnDynamicStringTemplate<char16_t> mEmailAddress;
  uint32_t mChildLock = 0;
  int32_t mAvatarId = 0;
  int32_t mLoggedIn = 0;
  int32_t mLoginComplete = 0;
  int32_t mLoginError = 0;
  // News.
  News* mNewsConnection = nullptr;
  int32_t mNewsPanelShown = 0;
  int32_t mServerDetailsRequest = -1;
  int32_t mServerDetailsReceived = 0;
  XnDynamicStringTemplate<char> mServerDetails;
  int32_t mGameNewsRequest = -1;
  int32_t mGameNewsReceived = 0;
  XnDynamicStringTemplate<char16_t> mGameNews;
  int32_t mServerNewsRequest = -1;
  int32_t mServerNewsReceived = 0;
  XnDynamicStringTemplate<char16_t> mServerNews;
  OnlineCallback mNewsCallback = nullptr;
  const void* mNewsContext = nullptr;
  int32_t mNewsError = 0;
  // City and lists (online_city.cpp): the connection opened on demand and released after six
  // minutes without a pending list; the nine lists asked over it.
  City* ReturnConnectionToCityServer();
  void ReleaseCityServerConnection();
  void CityServerConnectionCallback(int status, uint32_t request, void* received);
  void UnpublishPark(int32_t parkId);
  // Opens the details panel of that chat satellite's park (chat_satellites.cpp).
  void EnterChatSatellite(int index);
  City* mCityConnection = nullptr;
  int32_t mCityActivityTime = 0;
  int32_t mListsWanted = 0;
  std::unique_ptr<CFSOnlineSystemCityList> mCityList;
  std::unique_ptr<CFSOnlineSystemParkList_InCityTop10> mTopTenList;
  std::unique_ptr<CFSOnlineSystemParkList_InCity> mCityParkList;
  std::unique_ptr<CFSOnlineSystemParkList_InWorldByPlayerName> mOwnerParkList;
  std::unique_ptr<CFSOnlineSystemParkList_InWorldByParkID> mParkByIdList;
  std::unique_ptr<CFSOnlineSystemParkList_InCity> mChatSatelliteList;
  std::unique_ptr<CFSOnlineSystemThemeList> mThemeList;
  std::unique_ptr<CFSOnlineSystemServerList> mServerList;
  std::unique_ptr<CFSOnlineSystemRideList> mRideList;
  // Publishing and upload (online_upload.cpp).
  void SetPublishing(int32_t on, const char* themeName, const uint16_t* rides);
  // The game path the park to publish is saved to.
  static std::string ReturnUploadFilename();
  void RequestUpload(const char* file, int32_t cityId, const char16_t* name, const char16_t* description,
                     int32_t easy, OnlineCallback callback, const void* context);
  void LoggedInRequestUpload();
  int32_t ConnectUploadServer();
  void UploadServerConnectionCallback(int status, void* record);
  void InitUpload();
  Upload* mUploadConnection = nullptr;
  int32_t mPublishing = 0;
  XnDynamicStringTemplate<char> mPublishingThemeName;
  uint16_t mRidesUsed[256] = {};
  int32_t mLoggedInForUpload = 0;
  int32_t mUploadActive = 0;
  int32_t mUploadDone = 0;
  int32_t mUploadSucceeded = 0;
  XnDynamicStringTemplate<char> mUploadFile;
  int32_t mCityId = 0;
  XnDynamicStringTemplate<char16_t> mParkName;
  XnDynamicStringTemplate<char16_t> mParkDescription;
  int32_t mBuild = 0;
  uint32_t mUploadCallbackWord = 0;
  uint32_t mUploadContextWord = 0;
  int32_t mUploadError = 0;
  uint32_t mUploadErrorTableWord = 0;
  // Download.
  int32_t mDownloadRequested = 0;
  int32_t mLoggedInForDownload = 0;
  int32_t mDownloadActive = 0;
  int32_t mTransferFinished = 0;
  int32_t mAllFetched = 0;
  int32_t mDownloadError = 0;
  CFSOnlineFTPControl* mFTPControl = nullptr;
  FTPClient* mFTPClient = nullptr;
  int32_t mGotoPlayerParkId = 0;
  uint32_t mDownloadCallbackWord = 0;
  uint32_t mDownloadContextWord = 0;
  int32_t mParkFileNeeded = 0;
  XnDynamicStringTemplate<char> mLocalPath;
  int32_t mDownloadedParkReady = 0;
  CFSOnlinePark mDownloadPark;

 private:
  static const char16_t* Text(const XnDynamicStringTemplate<char16_t>& s) { return s.m_text ? s.m_text : u""; }
  void LoggedInHandOn();
  void TickUpload();
  void TickFTPDownload();
};

// The progress rows of the interface text table.
constexpr int32_t kProgressRowUpload = 257;
constexpr int32_t kProgressRowDownload = 258;
// The login and news facades' callbacks and the login panel's cancel: they act on the one system.
void FSOnlineLoginConnectionCallback(int status, int request, void* context, void* record);
void FSOnlineNewsConnectionCallback(int status, int request, void* context, void* record);
void FSOnlineLoginRASFailureCallback();
// The game's identifier that the news server knows it by.
extern const uint8_t gOnlineNewsGuid[16];

void RequestFTPPostLoginCallbackFn(int failed, const void* context);
void GotoPlayerByIDFTPPostLoginCallbackFn(int failed, const void* context);
void GotoPlayerFTPPostGetParkInfoCallbackFn(int32_t status, const void* context, void* records);
void UploadPostLoginCallbackFn(int failed, const void* context);
void FSOnlineUploadServerConnectionCallback(int status, int request, void* context, void* record);
void FSOnlineCityServerConnectionCallback(int status, int request, void* context, void* received);
// The city connection's idle time before it is released, in milliseconds.
constexpr uint32_t kCityIdleMs = 360000;

// The child-lock bit that lets a logged-in player send e-mail.
constexpr uint32_t kChildLockEmail = 0x20;

// Put the modules' globals into their start state before a game starts.
void __sinit_FS_Online_cpp();
void __sinit_FS_OnlineList_cpp();
void __sinit_ui_Postcard_cpp();
void __sinit_ui_onlineCityInfoOverlay_cpp();
void __sinit_ui_onlineLogin_cpp();
void __sinit_ui_onlineNewsPanel_cpp();
void __sinit_ui_onlineOutbox_cpp();
void __sinit_ui_onlineParkFindPanel_cpp();
void __sinit_ui_onlineParkInfoPanel_cpp();
void __sinit_ui_onlineParkListPanel_cpp();
void __sinit_ui_publishParkPanel_cpp();
void __sinit_KVEmbed_cpp();
void __sinit_email_cpp();
void __sinit_OnlinePerson_cpp();
void __sinit_online_cpp();
