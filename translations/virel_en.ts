<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="en">
<context>
    <name></name>
    <message id="cancel">
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message id="a11y_play">
        <source>Play</source>
        <translation>Play</translation>
    </message>
    <message id="a11y_pause">
        <source>Pause</source>
        <translation>Pause</translation>
    </message>
    <message id="a11y_next_song">
        <source>Next song</source>
        <translation>Next song</translation>
    </message>
    <message id="a11y_previous_song">
        <source>Previous song</source>
        <translation>Previous song</translation>
    </message>
    <message id="a11y_like">
        <source>Like</source>
        <translation>Like</translation>
    </message>
    <message id="a11y_unlike">
        <source>Unlike</source>
        <translation>Unlike</translation>
    </message>
    <message id="a11y_more">
        <source>More options</source>
        <translation>More options</translation>
    </message>
    <message id="a11y_volume">
        <source>Volume, {count} %</source>
        <translation>Volume, {count} %</translation>
    </message>
    <message id="a11y_position">
        <source>Position, {position} of {length}</source>
        <translation>Position, {position} of {length}</translation>
    </message>
    <message id="a11y_song_row">
        <source>{title}, {artist}</source>
        <translation>{title}, {artist}</translation>
    </message>
    <message id="a11y_now_playing">
        <source>Now playing: {title}, {artist}</source>
        <translation>Now playing: {title}, {artist}</translation>
    </message>
    <message id="a11y_clear_search">
        <source>Clear search</source>
        <translation>Clear search</translation>
    </message>
    <message id="a11y_navigation">
        <source>Navigation</source>
        <translation>Navigation</translation>
    </message>
    <message id="a11y_minimize">
        <source>Minimise</source>
        <translation>Minimise</translation>
    </message>
    <message id="a11y_maximize">
        <source>Maximise</source>
        <translation>Maximise</translation>
    </message>
    <message id="a11y_restore">
        <source>Restore</source>
        <translation>Restore</translation>
    </message>
    <message id="create">
        <source>Create</source>
        <translation>Create</translation>
    </message>
    <message id="delete">
        <source>Delete</source>
        <translation>Delete</translation>
    </message>
    <message id="save">
        <source>Save</source>
        <translation>Save</translation>
    </message>
    <message id="refresh">
        <source>Refresh</source>
        <translation>Refresh</translation>
    </message>
    <message id="password">
        <source>Password</source>
        <translation>Password</translation>
    </message>
    <message id="tab_home">
        <source>Home</source>
        <translation>Home</translation>
    </message>
    <message id="tab_search">
        <source>Search</source>
        <translation>Search</translation>
    </message>
    <message id="tab_downloads">
        <source>Downloads</source>
        <translation>Downloads</translation>
    </message>
    <message id="tab_settings">
        <source>Settings</source>
        <translation>Settings</translation>
    </message>
    <message id="settings_title">
        <source>Settings</source>
        <translation>Settings</translation>
    </message>
    <message id="sec_account">
        <source>ACCOUNT</source>
        <translation>ACCOUNT</translation>
    </message>
    <message id="sec_profiles">
        <source>PROFILES</source>
        <translation>PROFILES</translation>
    </message>
    <message id="sec_server">
        <source>SERVER</source>
        <translation>SERVER</translation>
    </message>
    <message id="sec_spotify">
        <source>SPOTIFY</source>
        <translation>SPOTIFY</translation>
    </message>
    <message id="sec_appearance">
        <source>APPEARANCE</source>
        <translation>APPEARANCE</translation>
    </message>
    <message id="sec_library">
        <source>LIBRARY</source>
        <translation>LIBRARY</translation>
    </message>
    <message id="sec_language">
        <source>LANGUAGE</source>
        <translation>LANGUAGE</translation>
    </message>
    <message id="account_title">
        <source>Virel Music account</source>
        <translation>Virel Music account</translation>
    </message>
    <message id="account_logged_out_hint">
        <source>Sign in with your web account to share your music across devices.</source>
        <translation>Sign in with your web account to share your music across devices.</translation>
    </message>
    <message id="account_sign_in">
        <source>Sign In / Sign Up</source>
        <translation>Sign In / Sign Up</translation>
    </message>
    <message id="account_manage">
        <source>Manage Account</source>
        <translation>Manage Account</translation>
    </message>
    <message id="active_profile">
        <source>Active profile</source>
        <translation>Active profile</translation>
    </message>
    <message id="new_profile">
        <source>New Profile</source>
        <translation>New Profile</translation>
    </message>
    <message id="profile_name_hint">
        <source>Profile name</source>
        <translation>Profile name</translation>
    </message>
    <message id="delete_profile_tooltip">
        <source>Delete profile</source>
        <translation>Delete profile</translation>
    </message>
    <message id="delete_profile_title">
        <source>Delete profile</source>
        <translation>Delete profile</translation>
    </message>
    <message id="delete_profile_confirm">
        <source>All music in the "{profile}" profile will be deleted. Are you sure?</source>
        <translation>All music in the "{profile}" profile will be deleted. Are you sure?</translation>
    </message>
    <message id="preview_title">
        <source>Preview</source>
        <translation>Preview</translation>
    </message>
    <message id="preview_sub">
        <source>Settings apply instantly</source>
        <translation>Settings apply instantly</translation>
    </message>
    <message id="accent_color">
        <source>Accent color</source>
        <translation>Accent color</translation>
    </message>
    <message id="background_style">
        <source>Background style</source>
        <translation>Background style</translation>
    </message>
    <message id="corner_radius">
        <source>Corner radius</source>
        <translation>Corner radius</translation>
    </message>
    <message id="ui_scale">
        <source>UI scale</source>
        <translation>UI scale</translation>
    </message>
    <message id="show_artwork">
        <source>Cover art</source>
        <translation>Cover art</translation>
    </message>
    <message id="artwork_on">
        <source>Show cover art</source>
        <translation>Show cover art</translation>
    </message>
    <message id="artwork_off">
        <source>Hide cover art</source>
        <translation>Hide cover art</translation>
    </message>
    <message id="bg_classic">
        <source>Classic</source>
        <translation>Classic</translation>
    </message>
    <message id="bg_amoled">
        <source>Pure Black</source>
        <translation>Pure Black</translation>
    </message>
    <message id="bg_gradient">
        <source>Gradient</source>
        <translation>Gradient</translation>
    </message>
    <message id="bg_classic_sub">
        <source>Spotify-style dark background</source>
        <translation>Spotify-style dark background</translation>
    </message>
    <message id="bg_amoled_sub">
        <source>Pure black, battery-friendly OLED look</source>
        <translation>Pure black, battery-friendly OLED look</translation>
    </message>
    <message id="bg_gradient_sub">
        <source>Soft gradient with accent color</source>
        <translation>Soft gradient with accent color</translation>
    </message>
    <message id="square">
        <source>Square</source>
        <translation>Square</translation>
    </message>
    <message id="rounded">
        <source>Rounded</source>
        <translation>Rounded</translation>
    </message>
    <message id="small">
        <source>Small</source>
        <translation>Small</translation>
    </message>
    <message id="large">
        <source>Large</source>
        <translation>Large</translation>
    </message>
    <message id="local_song_count">
        <source>Local song count</source>
        <translation>Local song count</translation>
    </message>
    <message id="songs_folder">
        <source>Songs folder</source>
        <translation>Songs folder</translation>
    </message>
    <message id="folder_opened">
        <source>Songs folder opened</source>
        <translation>Songs folder opened</translation>
    </message>
    <message id="folder_open_failed">
        <source>Could not open folder: {path}</source>
        <translation>Could not open folder: {path}</translation>
    </message>
    <message id="server_address">
        <source>Server address</source>
        <translation>Server address</translation>
    </message>
    <message id="server_address_hint">
        <source>http://127.0.0.1:3000</source>
        <translation>http://127.0.0.1:3000</translation>
    </message>
    <message id="test_connection">
        <source>Test Connection</source>
        <translation>Test Connection</translation>
    </message>
    <message id="testing">
        <source>Testing...</source>
        <translation>Testing...</translation>
    </message>
    <message id="server_test_ok">
        <source>Connected to the server successfully!</source>
        <translation>Connected to the server successfully!</translation>
    </message>
    <message id="server_test_fail">
        <source>Could not reach the server. Check the address.</source>
        <translation>Could not reach the server. Check the address.</translation>
    </message>
    <message id="server_saved">
        <source>Server address saved.</source>
        <translation>Server address saved.</translation>
    </message>
    <message id="server_hint">
        <source>VirelServer address. The website and the app get music from this server.</source>
        <translation>VirelServer address. The website and the app get music from this server.</translation>
    </message>
    <message id="language_hint">
        <source>Choose the app language</source>
        <translation>Choose the app language</translation>
    </message>
    <message id="turkish">
        <source>Türkçe</source>
        <translation>Türkçe</translation>
    </message>
    <message id="english">
        <source>English</source>
        <translation>English</translation>
    </message>
    <message id="scan_tooltip">
        <source>Scan for songs</source>
        <translation>Scan for songs</translation>
    </message>
    <message id="empty_title">
        <source>No songs yet</source>
        <translation>No songs yet</translation>
    </message>
    <message id="empty_home_sub">
        <source>Drop music files into the songs folder; the app finds them automatically.</source>
        <translation>Drop music files into the songs folder; the app finds them automatically.</translation>
    </message>
    <message id="your_music">
        <source>Your Music</source>
        <translation>Your Music</translation>
    </message>
    <message id="playlists">
        <source>Playlists</source>
        <translation>Playlists</translation>
    </message>
    <message id="playlists_empty">
        <source>No playlists yet</source>
        <translation>No playlists yet</translation>
    </message>
    <message id="new_playlist_btn">
        <source>New Playlist</source>
        <translation>New Playlist</translation>
    </message>
    <message id="favorites">
        <source>Favorites</source>
        <translation>Favorites</translation>
    </message>
    <message id="songs_count" numerus="yes">
        <source>{count} songs</source>
        <translation>
            <numerusform>{count} song</numerusform>
            <numerusform>{count} songs</numerusform>
        </translation>
    </message>
    <message id="downloads_title">
        <source>Downloads</source>
        <translation>Downloads</translation>
    </message>
    <message id="scan_folder_tooltip">
        <source>Scan songs folder</source>
        <translation>Scan songs folder</translation>
    </message>
    <message id="add_from_device">
        <source>Add Songs from Device</source>
        <translation>Add Songs from Device</translation>
    </message>
    <message id="adding">
        <source>Adding...</source>
        <translation>Adding...</translation>
    </message>
    <message id="n_added" numerus="yes">
        <source>{count} songs added</source>
        <translation>
            <numerusform>{count} song added</numerusform>
            <numerusform>{count} songs added</numerusform>
        </translation>
    </message>
    <message id="scan_error">
        <source>Scan error</source>
        <translation>Scan error</translation>
    </message>
    <message id="import_error">
        <source>Import error</source>
        <translation>Import error</translation>
    </message>
    <message id="delete_song_title">
        <source>Delete song</source>
        <translation>Delete song</translation>
    </message>
    <message id="delete_song_confirm">
        <source>Delete "{title}" from this device?</source>
        <translation>Delete "{title}" from this device?</translation>
    </message>
    <message id="empty_downloads_sub">
        <source>Add mp3 files from your device and listen offline.</source>
        <translation>Add mp3 files from your device and listen offline.</translation>
    </message>
    <message id="add_song">
        <source>Add Song</source>
        <translation>Add Song</translation>
    </message>
    <message id="search_hint">
        <source>Search song or artist...</source>
        <translation>Search song or artist...</translation>
    </message>
    <message id="no_results">
        <source>No results</source>
        <translation>No results</translation>
    </message>
    <message id="tab_library">
        <source>Library</source>
        <translation>Library</translation>
    </message>
    <message id="tab_server">
        <source>Server</source>
        <translation>Server</translation>
    </message>
    <message id="tab_youtube">
        <source>YouTube Music</source>
        <translation>YouTube Music</translation>
    </message>
    <message id="yt_search_hint">
        <source>Search songs, artists or videos…</source>
        <translation>Search songs, artists or videos…</translation>
    </message>
    <message id="yt_unreachable">
        <source>YouTube server unreachable. Make sure the server is running.</source>
        <translation>YouTube server unreachable. Make sure the server is running.</translation>
    </message>
    <message id="server_unreachable">
        <source>Could not reach the server. Check Settings → Server address.</source>
        <translation>Could not reach the server. Check Settings → Server address.</translation>
    </message>
    <message id="server_load_error">
        <source>Could not load songs from the server.</source>
        <translation>Could not load songs from the server.</translation>
    </message>
    <message id="server_empty">
        <source>No songs on the server</source>
        <translation>No songs on the server</translation>
    </message>
    <message id="downloading">
        <source>Downloading...</source>
        <translation>Downloading...</translation>
    </message>
    <message id="download_done">
        <source>"{name}" downloaded.</source>
        <translation>"{name}" downloaded.</translation>
    </message>
    <message id="download_failed">
        <source>Download failed.</source>
        <translation>Download failed.</translation>
    </message>
    <message id="link_open_failed">
        <source>Could not open link.</source>
        <translation>Could not open link.</translation>
    </message>
    <message id="download_tooltip">
        <source>Download</source>
        <translation>Download</translation>
    </message>
    <message id="nothing_playing">
        <source>Nothing playing</source>
        <translation>Nothing playing</translation>
    </message>
    <message id="playback_error">
        <source>Could not play: {error}</source>
        <translation>Could not play: {error}</translation>
    </message>
    <message id="close">
        <source>Close</source>
        <translation>Close</translation>
    </message>
    <message id="store_not_readable">
        <source>Your saved music data ({path}) could not be read: {reason}. The file was left as it is; changes made now will not be kept. Give the file read and write permission back, then start the app again.</source>
        <translation>Your saved music data ({path}) could not be read: {reason}. The file was left as it is; changes made now will not be kept. Give the file read and write permission back, then start the app again.</translation>
    </message>
    <message id="store_moved_aside">
        <source>Your saved music data ({path}) was damaged and could not be read: {reason}. It was kept unchanged as {moved}, and the app started with empty settings.</source>
        <translation>Your saved music data ({path}) was damaged and could not be read: {reason}. It was kept unchanged as {moved}, and the app started with empty settings.</translation>
    </message>
    <message id="sound_device_error">
        <source>Could not open the sound device. Check that it is connected and not in use, then press play again.</source>
        <translation>Could not open the sound device. Check that it is connected and not in use, then press play again.</translation>
    </message>
    <message id="favorite">
        <source>Like</source>
        <translation>Like</translation>
    </message>
    <message id="favorite_remove">
        <source>Remove from favorites</source>
        <translation>Remove from favorites</translation>
    </message>
    <message id="favorites_title">
        <source>Favorite Songs</source>
        <translation>Favorite Songs</translation>
    </message>
    <message id="favorites_empty">
        <source>No favorite songs yet</source>
        <translation>No favorite songs yet</translation>
    </message>
    <message id="removed_from_favorites">
        <source>Removed from favorites</source>
        <translation>Removed from favorites</translation>
    </message>
    <message id="playlists_title">
        <source>Playlists</source>
        <translation>Playlists</translation>
    </message>
    <message id="new_playlist">
        <source>New Playlist</source>
        <translation>New Playlist</translation>
    </message>
    <message id="playlist_name_hint">
        <source>Playlist name</source>
        <translation>Playlist name</translation>
    </message>
    <message id="create_playlist">
        <source>Create Playlist</source>
        <translation>Create Playlist</translation>
    </message>
    <message id="playlist_created">
        <source>Playlist "{name}" created</source>
        <translation>Playlist "{name}" created</translation>
    </message>
    <message id="add_to_playlist">
        <source>Add to playlist</source>
        <translation>Add to playlist</translation>
    </message>
    <message id="added_to_playlist">
        <source>Added to "{name}"</source>
        <translation>Added to "{name}"</translation>
    </message>
    <message id="songs_added_to_playlist" numerus="yes">
        <source>{count} songs added</source>
        <translation>
            <numerusform>{count} song added</numerusform>
            <numerusform>{count} songs added</numerusform>
        </translation>
    </message>
    <message id="remove_from_playlist">
        <source>Remove from playlist</source>
        <translation>Remove from playlist</translation>
    </message>
    <message id="renamed">
        <source>Renamed</source>
        <translation>Renamed</translation>
    </message>
    <message id="playlist_empty">
        <source>No songs in this playlist yet.
Use "Add to playlist" from a song.</source>
        <translation>No songs in this playlist yet.
Use "Add to playlist" from a song.</translation>
    </message>
    <message id="playlist_deleted">
        <source>Playlist deleted</source>
        <translation>Playlist deleted</translation>
    </message>
    <message id="playlist_delete_confirm">
        <source>Delete playlist "{name}"?</source>
        <translation>Delete playlist "{name}"?</translation>
    </message>
    <message id="play_all">
        <source>Play All</source>
        <translation>Play All</translation>
    </message>
    <message id="delete_playlist_tooltip">
        <source>Delete playlist</source>
        <translation>Delete playlist</translation>
    </message>
    <message id="rename_playlist_tooltip">
        <source>Rename</source>
        <translation>Rename</translation>
    </message>
    <message id="queue_title">
        <source>Queue</source>
        <translation>Queue</translation>
    </message>
    <message id="queue_empty">
        <source>The queue is empty</source>
        <translation>The queue is empty</translation>
    </message>
    <message id="remove_from_queue">
        <source>Remove from queue</source>
        <translation>Remove from queue</translation>
    </message>
    <message id="up_next">
        <source>Up next</source>
        <translation>Up next</translation>
    </message>
    <message id="play_next">
        <source>Play next</source>
        <translation>Play next</translation>
    </message>
    <message id="add_to_queue">
        <source>Add to queue</source>
        <translation>Add to queue</translation>
    </message>
    <message id="queued_next">
        <source>"{name}" plays next</source>
        <translation>"{name}" plays next</translation>
    </message>
    <message id="queued_last">
        <source>"{name}" added to the queue</source>
        <translation>"{name}" added to the queue</translation>
    </message>
    <message id="shuffle">
        <source>Shuffle</source>
        <translation>Shuffle</translation>
    </message>
    <message id="repeat_all">
        <source>Repeat all</source>
        <translation>Repeat all</translation>
    </message>
    <message id="repeat_one">
        <source>Repeat one</source>
        <translation>Repeat one</translation>
    </message>
    <message id="repeat_off">
        <source>Repeat off</source>
        <translation>Repeat off</translation>
    </message>
    <message id="sec_playback">
        <source>PLAYBACK</source>
        <translation>PLAYBACK</translation>
    </message>
    <message id="volume_levelling">
        <source>Volume levelling</source>
        <translation>Volume levelling</translation>
    </message>
    <message id="levelling_off">
        <source>Off</source>
        <translation>Off</translation>
    </message>
    <message id="levelling_track">
        <source>Track</source>
        <translation>Track</translation>
    </message>
    <message id="levelling_album">
        <source>Album</source>
        <translation>Album</translation>
    </message>
    <message id="music_folder">
        <source>Music folder</source>
        <translation>Music folder</translation>
    </message>
    <message id="music_folder_pick">
        <source>Choose music folder</source>
        <translation>Choose music folder</translation>
    </message>
    <message id="music_folder_default">
        <source>Default music folder</source>
        <translation>Default music folder</translation>
    </message>
    <message id="music_folder_set">
        <source>Music folder set: "{path}"</source>
        <translation>Music folder set: "{path}"</translation>
    </message>
    <message id="music_folder_disabled">
        <source>Choosing a music folder is not available</source>
        <translation>Choosing a music folder is not available</translation>
    </message>
    <message id="use_default">
        <source>Use default</source>
        <translation>Use default</translation>
    </message>
    <message id="account_screen_title">
        <source>Account</source>
        <translation>Account</translation>
    </message>
    <message id="account_info">
        <source>One account: web (http://127.0.0.1:3000) and this app share the same login.</source>
        <translation>One account: web (http://127.0.0.1:3000) and this app share the same login.</translation>
    </message>
    <message id="new_account">
        <source>Create new account</source>
        <translation>Create new account</translation>
    </message>
    <message id="sign_in_to">
        <source>Sign in to your account</source>
        <translation>Sign in to your account</translation>
    </message>
    <message id="name">
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message id="email">
        <source>Email</source>
        <translation>Email</translation>
    </message>
    <message id="min4">
        <source>At least 4 characters</source>
        <translation>At least 4 characters</translation>
    </message>
    <message id="register">
        <source>Sign Up</source>
        <translation>Sign Up</translation>
    </message>
    <message id="login">
        <source>Sign In</source>
        <translation>Sign In</translation>
    </message>
    <message id="have_account">
        <source>Already have an account? Sign in</source>
        <translation>Already have an account? Sign in</translation>
    </message>
    <message id="no_account">
        <source>No account yet? Sign up</source>
        <translation>No account yet? Sign up</translation>
    </message>
    <message id="update_name">
        <source>Update your name</source>
        <translation>Update your name</translation>
    </message>
    <message id="logout">
        <source>Sign Out</source>
        <translation>Sign Out</translation>
    </message>
    <message id="delete_account">
        <source>Delete Account</source>
        <translation>Delete Account</translation>
    </message>
    <message id="delete_account_title">
        <source>Delete account</source>
        <translation>Delete account</translation>
    </message>
    <message id="delete_account_confirm">
        <source>Your account will be permanently deleted from the server. Enter your password to continue:</source>
        <translation>Your account will be permanently deleted from the server. Enter your password to continue:</translation>
    </message>
    <message id="permanently_delete">
        <source>Delete Forever</source>
        <translation>Delete Forever</translation>
    </message>
    <message id="name_required">
        <source>Name cannot be empty.</source>
        <translation>Name cannot be empty.</translation>
    </message>
    <message id="email_pass_required">
        <source>Email and password cannot be empty.</source>
        <translation>Email and password cannot be empty.</translation>
    </message>
    <message id="name_updated">
        <source>Name updated</source>
        <translation>Name updated</translation>
    </message>
    <message id="pass_required">
        <source>Password is required to delete.</source>
        <translation>Password is required to delete.</translation>
    </message>
    <message id="welcome_registered">
        <source>Your account was created. You can sign in with the same account on the website.</source>
        <translation>Your account was created. You can sign in with the same account on the website.</translation>
    </message>
    <message id="signed_in_as">
        <source>Signed in as {name}.</source>
        <translation>Signed in as {name}.</translation>
    </message>
    <message id="signed_out">
        <source>Signed out.</source>
        <translation>Signed out.</translation>
    </message>
    <message id="account_deleted">
        <source>Account deleted.</source>
        <translation>Account deleted.</translation>
    </message>
    <message id="unexpected_error">
        <source>Something went wrong.</source>
        <translation>Something went wrong.</translation>
    </message>
    <message id="song_details_from_tags">
        <source>Song details from tags</source>
        <translation>Song details from tags</translation>
    </message>
    <message id="song_details_on">
        <source>Title, artist, album and length from the files' tags</source>
        <translation>Title, artist, album and length from the files' tags</translation>
    </message>
    <message id="song_details_off">
        <source>Titles from file names</source>
        <translation>Titles from file names</translation>
    </message>
    <message id="sec_desktop">
        <source>DESKTOP</source>
        <translation>DESKTOP</translation>
    </message>
    <message id="tray_keep_playing">
        <source>Keep playing in the tray when the window is closed</source>
        <translation>Keep playing in the tray when the window is closed</translation>
    </message>
    <message id="tray_keep_playing_on">
        <source>Closing the window hides it; quit from the tray icon's menu</source>
        <translation>Closing the window hides it; quit from the tray icon's menu</translation>
    </message>
    <message id="tray_keep_playing_off">
        <source>Closing the window quits</source>
        <translation>Closing the window quits</translation>
    </message>
    <message id="tray_unavailable">
        <source>Not available: this desktop has no tray to show the icon</source>
        <translation>Not available: this desktop has no tray to show the icon</translation>
    </message>
    <message id="song_notifications">
        <source>Song notifications</source>
        <translation>Song notifications</translation>
    </message>
    <message id="song_notifications_on">
        <source>A notification names the new song while the window is in the background</source>
        <translation>A notification names the new song while the window is in the background</translation>
    </message>
    <message id="song_notifications_off">
        <source>No notifications</source>
        <translation>No notifications</translation>
    </message>
    <message id="tray_show_window">
        <source>Show window</source>
        <translation>Show window</translation>
    </message>
    <message id="tray_hide_window">
        <source>Hide window</source>
        <translation>Hide window</translation>
    </message>
    <message id="tray_quit">
        <source>Quit</source>
        <translation>Quit</translation>
    </message>
    <message id="sort_by">
        <source>Sort by</source>
        <translation>Sort by</translation>
    </message>
    <message id="sort_added">
        <source>Date added</source>
        <translation>Date added</translation>
    </message>
    <message id="sort_title">
        <source>Title</source>
        <translation>Title</translation>
    </message>
    <message id="sort_artist">
        <source>Artist</source>
        <translation>Artist</translation>
    </message>
    <message id="sort_album">
        <source>Album</source>
        <translation>Album</translation>
    </message>
    <message id="songs_folder_missing">
        <source>The songs folder {path} cannot be used: it is not there, and it cannot be made (a drive that is not connected?).</source>
        <translation>The songs folder {path} cannot be used: it is not there, and it cannot be made (a drive that is not connected?).</translation>
    </message>
    <message id="songs_folder_not_folder">
        <source>The songs folder {path} cannot be used: a file stands in its place, not a folder.</source>
        <translation>The songs folder {path} cannot be used: a file stands in its place, not a folder.</translation>
    </message>
    <message id="songs_folder_dangling">
        <source>The songs folder {path} cannot be used: it is a link to a place that does not exist.</source>
        <translation>The songs folder {path} cannot be used: it is a link to a place that does not exist.</translation>
    </message>
    <message id="songs_folder_unreadable">
        <source>The songs folder {path} cannot be read (in full): the app has no permission to look into it.</source>
        <translation>The songs folder {path} cannot be read (in full): the app has no permission to look into it.</translation>
    </message>
    <message id="songs_folder_emptied">
        <source>The songs folder {path} no longer holds the songs saved from it: it is empty, or was deleted and made anew.</source>
        <translation>The songs folder {path} no longer holds the songs saved from it: it is empty, or was deleted and made anew.</translation>
    </message>
    <message id="songs_folder_kept">
        <source>Those songs keep their likes and playlist places and come back when their files are there again.</source>
        <translation>Those songs keep their likes and playlist places and come back when their files are there again.</translation>
    </message>
    <message id="songs_folder_fallback">
        <source>Songs you add meanwhile go to {path}.</source>
        <translation>Songs you add meanwhile go to {path}.</translation>
    </message>
    <message id="a11y_accent_swatch">
        <source>Accent colour {count}</source>
        <translation>Accent colour {count}</translation>
    </message>
    <message id="a11y_close_player">
        <source>Close player</source>
        <translation>Close player</translation>
    </message>
    <message id="a11y_close_up_next">
        <source>Close Up next</source>
        <translation>Close Up next</translation>
    </message>
    <message id="a11y_delete_profile">
        <source>Delete profile {profile}</source>
        <translation>Delete profile {profile}</translation>
    </message>
    <message id="a11y_downloaded_songs">
        <source>Downloaded songs</source>
        <translation>Downloaded songs</translation>
    </message>
    <message id="a11y_player_add_to_playlist">
        <source>Add to playlist</source>
        <translation>Add to playlist</translation>
    </message>
    <message id="a11y_player_page">
        <source>Now playing</source>
        <translation>Now playing</translation>
    </message>
    <message id="a11y_player_position">
        <source>Position, {position} of {duration}</source>
        <translation>Position, {position} of {duration}</translation>
    </message>
    <message id="a11y_playlist_songs">
        <source>Songs of {name}</source>
        <translation>Songs of {name}</translation>
    </message>
    <message id="a11y_queue_row">
        <source>{title}, {name}</source>
        <translation>{title}, {name}</translation>
    </message>
    <message id="a11y_results_library">
        <source>Library results</source>
        <translation>Library results</translation>
    </message>
    <message id="a11y_results_server">
        <source>Server results</source>
        <translation>Server results</translation>
    </message>
    <message id="a11y_results_youtube">
        <source>YouTube Music results</source>
        <translation>YouTube Music results</translation>
    </message>
    <message id="a11y_save_server">
        <source>Save server address</source>
        <translation>Save server address</translation>
    </message>
    <message id="a11y_scanning">
        <source>Scanning the songs folder</source>
        <translation>Scanning the songs folder</translation>
    </message>
    <message id="a11y_screen_back">
        <source>Back</source>
        <translation>Back</translation>
    </message>
    <message id="a11y_search_modes">
        <source>Search in</source>
        <translation>Search in</translation>
    </message>
    <message id="a11y_sort_songs">
        <source>Sort songs</source>
        <translation>Sort songs</translation>
    </message>
    <message id="a11y_open_player">
        <source>Opens the full-screen player</source>
        <translation>Opens the full-screen player</translation>
    </message>
    <message id="a11y_song_menu">
        <source>Options for {title}</source>
        <translation>Options for {title}</translation>
    </message>
    <message id="view_by">
        <source>Show</source>
        <translation>Show</translation>
    </message>
    <message id="view_songs">
        <source>Songs</source>
        <translation>Songs</translation>
    </message>
    <message id="view_albums">
        <source>Albums</source>
        <translation>Albums</translation>
    </message>
    <message id="view_artists">
        <source>Artists</source>
        <translation>Artists</translation>
    </message>
    <message id="view_genres">
        <source>Genres</source>
        <translation>Genres</translation>
    </message>
    <message id="view_folders">
        <source>Folders</source>
        <translation>Folders</translation>
    </message>
    <message id="unknown_album">
        <source>Unknown album</source>
        <translation>Unknown album</translation>
    </message>
    <message id="unknown_artist">
        <source>Unknown artist</source>
        <translation>Unknown artist</translation>
    </message>
    <message id="various_artists">
        <source>Various artists</source>
        <translation>Various artists</translation>
    </message>
    <message id="albums_count">
        <source>{count} albums</source>
        <translation>{count} albums</translation>
    </message>
    <message id="disc_number">
        <source>Disc {count}</source>
        <translation>Disc {count}</translation>
    </message>
    <message id="play">
        <source>Play</source>
        <translation>Play</translation>
    </message>
    <message id="go_to_album">
        <source>Go to album</source>
        <translation>Go to album</translation>
    </message>
    <message id="go_to_artist">
        <source>Go to artist</source>
        <translation>Go to artist</translation>
    </message>
    <message id="browse_needs_details">
        <source>Albums, artists and genres are read from the songs' tags, which are not shown now.</source>
        <translation>Albums, artists and genres are read from the songs' tags, which are not shown now.</translation>
    </message>
    <message id="show_song_details">
        <source>Show song details</source>
        <translation>Show song details</translation>
    </message>
    <message id="folder_up">
        <source>Up one folder</source>
        <translation>Up one folder</translation>
    </message>
    <message id="songs_folder_top">
        <source>Songs folder</source>
        <translation>Songs folder</translation>
    </message>
    <message id="a11y_play_folder">
        <source>Play the folder {name}</source>
        <translation>Play the folder {name}</translation>
    </message>
    <message id="a11y_view_music">
        <source>Show music as</source>
        <translation>Show music as</translation>
    </message>
    <message id="a11y_album_tile">
        <source>{title} by {artist}</source>
        <translation>{title} by {artist}</translation>
    </message>
    <message id="a11y_group_row">
        <source>{name}, {count}</source>
        <translation>{name}, {count}</translation>
    </message>
    <message id="a11y_album_songs">
        <source>Songs of {name}</source>
        <translation>Songs of {name}</translation>
    </message>
    <message id="a11y_albums_of">
        <source>Albums of {name}</source>
        <translation>Albums of {name}</translation>
    </message>
    <message id="a11y_open_album">
        <source>Opens the album page</source>
        <translation>Opens the album page</translation>
    </message>
    <message id="a11y_open_artist">
        <source>Opens the artist page</source>
        <translation>Opens the artist page</translation>
    </message>
    <message id="import_playlist">
        <source>Import playlist</source>
        <translation>Import playlist</translation>
    </message>
    <message id="export_playlist">
        <source>Export playlist</source>
        <translation>Export playlist</translation>
    </message>
    <message id="playlist_imported" numerus="yes">
        <source>Playlist "{name}": {count} songs added</source>
        <translation>
            <numerusform>Playlist "{name}": {count} song added</numerusform>
            <numerusform>Playlist "{name}": {count} songs added</numerusform>
        </translation>
    </message>
    <message id="playlist_not_found" numerus="yes">
        <source>{count} entries not found</source>
        <translation>
            <numerusform>{count} entry not found</numerusform>
            <numerusform>{count} entries not found</numerusform>
        </translation>
    </message>
    <message id="playlist_too_large">
        <source>{name} is too large to be a playlist.</source>
        <translation>{name} is too large to be a playlist.</translation>
    </message>
    <message id="playlist_unreadable">
        <source>{name} could not be read as a playlist.</source>
        <translation>{name} could not be read as a playlist.</translation>
    </message>
    <message id="playlist_exported">
        <source>Playlist saved as {name}</source>
        <translation>Playlist saved as {name}</translation>
    </message>
    <message id="playlist_export_failed">
        <source>The playlist could not be saved as {name}.</source>
        <translation>The playlist could not be saved as {name}.</translation>
    </message>
    <message id="a11y_move_song">
        <source>Move {title}</source>
        <translation>Move {title}</translation>
    </message>
    <message id="a11y_move_keys">
        <source>Alt+Up or Alt+Down moves the song</source>
        <translation>Alt+Up or Alt+Down moves the song</translation>
    </message>
</context>
</TS>
