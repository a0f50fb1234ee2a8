// libGridwrightRemoteBackend.so: the remote backend as the plug-in CloudApp loads when the
// deployment settings name a team server. Its entry point (the factory CloudApp calls) joins the
// backend interfaces to the transport of remote/ (RemoteConnection, RemoteSession,
// RemoteListenChannel); until then the module exports nothing.
