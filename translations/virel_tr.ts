<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="tr" sourcelanguage="en">
<context>
    <name></name>
    <message id="cancel">
        <source>Cancel</source>
        <translation>İptal</translation>
    </message>
    <message id="a11y_play">
        <source>Play</source>
        <translation>Çal</translation>
    </message>
    <message id="a11y_pause">
        <source>Pause</source>
        <translation>Duraklat</translation>
    </message>
    <message id="a11y_next_song">
        <source>Next song</source>
        <translation>Sonraki şarkı</translation>
    </message>
    <message id="a11y_previous_song">
        <source>Previous song</source>
        <translation>Önceki şarkı</translation>
    </message>
    <message id="a11y_like">
        <source>Like</source>
        <translation>Beğen</translation>
    </message>
    <message id="a11y_unlike">
        <source>Unlike</source>
        <translation>Beğeniyi kaldır</translation>
    </message>
    <message id="a11y_more">
        <source>More options</source>
        <translation>Diğer seçenekler</translation>
    </message>
    <message id="a11y_volume">
        <source>Volume, {count} %</source>
        <translation>Ses düzeyi, %{count}</translation>
    </message>
    <message id="a11y_position">
        <source>Position, {position} of {length}</source>
        <translation>Konum, {position} / {length}</translation>
    </message>
    <message id="a11y_song_row">
        <source>{title}, {artist}</source>
        <translation>{title}, {artist}</translation>
    </message>
    <message id="a11y_now_playing">
        <source>Now playing: {title}, {artist}</source>
        <translation>Şimdi çalıyor: {title}, {artist}</translation>
    </message>
    <message id="a11y_clear_search">
        <source>Clear search</source>
        <translation>Aramayı temizle</translation>
    </message>
    <message id="a11y_navigation">
        <source>Navigation</source>
        <translation>Gezinme</translation>
    </message>
    <message id="a11y_minimize">
        <source>Minimise</source>
        <translation>Simge durumuna küçült</translation>
    </message>
    <message id="a11y_maximize">
        <source>Maximise</source>
        <translation>Ekranı kapla</translation>
    </message>
    <message id="a11y_restore">
        <source>Restore</source>
        <translation>Önceki boyutuna getir</translation>
    </message>
    <message id="create">
        <source>Create</source>
        <translation>Oluştur</translation>
    </message>
    <message id="delete">
        <source>Delete</source>
        <translation>Sil</translation>
    </message>
    <message id="save">
        <source>Save</source>
        <translation>Kaydet</translation>
    </message>
    <message id="refresh">
        <source>Refresh</source>
        <translation>Yenile</translation>
    </message>
    <message id="password">
        <source>Password</source>
        <translation>Şifre</translation>
    </message>
    <message id="tab_home">
        <source>Home</source>
        <translation>Ana Sayfa</translation>
    </message>
    <message id="tab_search">
        <source>Search</source>
        <translation>Ara</translation>
    </message>
    <message id="tab_downloads">
        <source>Downloads</source>
        <translation>İndirilenler</translation>
    </message>
    <message id="tab_settings">
        <source>Settings</source>
        <translation>Ayarlar</translation>
    </message>
    <message id="settings_title">
        <source>Settings</source>
        <translation>Ayarlar</translation>
    </message>
    <message id="sec_account">
        <source>ACCOUNT</source>
        <translation>HESAP</translation>
    </message>
    <message id="sec_profiles">
        <source>PROFILES</source>
        <translation>PROFİLLER</translation>
    </message>
    <message id="sec_server">
        <source>SERVER</source>
        <translation>SUNUCU</translation>
    </message>
    <message id="sec_spotify">
        <source>SPOTIFY</source>
        <translation>SPOTIFY</translation>
    </message>
    <message id="sec_appearance">
        <source>APPEARANCE</source>
        <translation>GÖRÜNÜM</translation>
    </message>
    <message id="sec_library">
        <source>LIBRARY</source>
        <translation>KÜTÜPHANE</translation>
    </message>
    <message id="sec_language">
        <source>LANGUAGE</source>
        <translation>DİL</translation>
    </message>
    <message id="account_title">
        <source>Virel Music account</source>
        <translation>Virel Music hesabı</translation>
    </message>
    <message id="account_logged_out_hint">
        <source>Sign in with your web account to share your music across devices.</source>
        <translation>Müziğini cihazlar arasında paylaşmak için web hesabınla giriş yap.</translation>
    </message>
    <message id="account_sign_in">
        <source>Sign In / Sign Up</source>
        <translation>Giriş Yap / Kayıt Ol</translation>
    </message>
    <message id="account_manage">
        <source>Manage Account</source>
        <translation>Hesabı Yönet</translation>
    </message>
    <message id="active_profile">
        <source>Active profile</source>
        <translation>Aktif profil</translation>
    </message>
    <message id="new_profile">
        <source>New Profile</source>
        <translation>Yeni Profil</translation>
    </message>
    <message id="profile_name_hint">
        <source>Profile name</source>
        <translation>Profil adı</translation>
    </message>
    <message id="delete_profile_tooltip">
        <source>Delete profile</source>
        <translation>Profili sil</translation>
    </message>
    <message id="delete_profile_title">
        <source>Delete profile</source>
        <translation>Profili sil</translation>
    </message>
    <message id="delete_profile_confirm">
        <source>All music in the "{profile}" profile will be deleted. Are you sure?</source>
        <translation>"{profile}" profilindeki tüm müzikler silinecek. Emin misin?</translation>
    </message>
    <message id="preview_title">
        <source>Preview</source>
        <translation>Önizleme</translation>
    </message>
    <message id="preview_sub">
        <source>Settings apply instantly</source>
        <translation>Ayarlar anında uygulanır</translation>
    </message>
    <message id="accent_color">
        <source>Accent color</source>
        <translation>Vurgu rengi</translation>
    </message>
    <message id="background_style">
        <source>Background style</source>
        <translation>Arka plan stili</translation>
    </message>
    <message id="corner_radius">
        <source>Corner radius</source>
        <translation>Köşe yuvarlaklığı</translation>
    </message>
    <message id="ui_scale">
        <source>UI scale</source>
        <translation>Arayüz ölçeği</translation>
    </message>
    <message id="show_artwork">
        <source>Cover art</source>
        <translation>Kapak görseli</translation>
    </message>
    <message id="artwork_on">
        <source>Show cover art</source>
        <translation>Kapak görselini göster</translation>
    </message>
    <message id="artwork_off">
        <source>Hide cover art</source>
        <translation>Kapak görselini gizle</translation>
    </message>
    <message id="bg_classic">
        <source>Classic</source>
        <translation>Klasik</translation>
    </message>
    <message id="bg_amoled">
        <source>Pure Black</source>
        <translation>Saf Siyah</translation>
    </message>
    <message id="bg_gradient">
        <source>Gradient</source>
        <translation>Gradyan</translation>
    </message>
    <message id="bg_classic_sub">
        <source>Spotify-style dark background</source>
        <translation>Spotify tarzı koyu arka plan</translation>
    </message>
    <message id="bg_amoled_sub">
        <source>Pure black, battery-friendly OLED look</source>
        <translation>Saf siyah, pil dostu OLED görünümü</translation>
    </message>
    <message id="bg_gradient_sub">
        <source>Soft gradient with accent color</source>
        <translation>Vurgu rengiyle yumuşak gradyan</translation>
    </message>
    <message id="square">
        <source>Square</source>
        <translation>Köşeli</translation>
    </message>
    <message id="rounded">
        <source>Rounded</source>
        <translation>Yuvarlak</translation>
    </message>
    <message id="small">
        <source>Small</source>
        <translation>Küçük</translation>
    </message>
    <message id="large">
        <source>Large</source>
        <translation>Büyük</translation>
    </message>
    <message id="local_song_count">
        <source>Local song count</source>
        <translation>Yerel şarkı sayısı</translation>
    </message>
    <message id="songs_folder">
        <source>Songs folder</source>
        <translation>Şarkı klasörü</translation>
    </message>
    <message id="folder_opened">
        <source>Songs folder opened</source>
        <translation>Şarkı klasörü açıldı</translation>
    </message>
    <message id="folder_open_failed">
        <source>Could not open folder: {path}</source>
        <translation>Klasör açılamadı: {path}</translation>
    </message>
    <message id="server_address">
        <source>Server address</source>
        <translation>Sunucu adresi</translation>
    </message>
    <message id="server_address_hint">
        <source>http://127.0.0.1:3000</source>
        <translation>http://127.0.0.1:3000</translation>
    </message>
    <message id="test_connection">
        <source>Test Connection</source>
        <translation>Bağlantıyı Test Et</translation>
    </message>
    <message id="testing">
        <source>Testing...</source>
        <translation>Test ediliyor...</translation>
    </message>
    <message id="server_test_ok">
        <source>Connected to the server successfully!</source>
        <translation>Sunucuya başarıyla bağlanıldı!</translation>
    </message>
    <message id="server_test_fail">
        <source>Could not reach the server. Check the address.</source>
        <translation>Sunucuya ulaşılamadı. Adresi kontrol et.</translation>
    </message>
    <message id="server_saved">
        <source>Server address saved.</source>
        <translation>Sunucu adresi kaydedildi.</translation>
    </message>
    <message id="server_hint">
        <source>VirelServer address. The website and the app get music from this server.</source>
        <translation>VirelServer adresi. Web sitesi ve uygulama müziği bu sunucudan alır.</translation>
    </message>
    <message id="language_hint">
        <source>Choose the app language</source>
        <translation>Uygulama dilini seç</translation>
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
        <translation>Şarkıları tara</translation>
    </message>
    <message id="empty_title">
        <source>No songs yet</source>
        <translation>Henüz şarkı yok</translation>
    </message>
    <message id="empty_home_sub">
        <source>Drop music files into the songs folder; the app finds them automatically.</source>
        <translation>Müzik dosyalarını şarkı klasörüne bırak; uygulama onları kendiliğinden bulur.</translation>
    </message>
    <message id="your_music">
        <source>Your Music</source>
        <translation>Müziğin</translation>
    </message>
    <message id="playlists">
        <source>Playlists</source>
        <translation>Çalma Listeleri</translation>
    </message>
    <message id="playlists_empty">
        <source>No playlists yet</source>
        <translation>Henüz çalma listesi yok</translation>
    </message>
    <message id="new_playlist_btn">
        <source>New Playlist</source>
        <translation>Yeni Liste</translation>
    </message>
    <message id="favorites">
        <source>Favorites</source>
        <translation>Favoriler</translation>
    </message>
    <message id="songs_count" numerus="yes">
        <source>{count} songs</source>
        <translation>
            <numerusform>{count} şarkı</numerusform>
        </translation>
    </message>
    <message id="downloads_title">
        <source>Downloads</source>
        <translation>İndirilenler</translation>
    </message>
    <message id="scan_folder_tooltip">
        <source>Scan songs folder</source>
        <translation>Şarkı klasörünü tara</translation>
    </message>
    <message id="add_from_device">
        <source>Add Songs from Device</source>
        <translation>Cihazdan Şarkı Ekle</translation>
    </message>
    <message id="adding">
        <source>Adding...</source>
        <translation>Ekleniyor...</translation>
    </message>
    <message id="n_added" numerus="yes">
        <source>{count} songs added</source>
        <translation>
            <numerusform>{count} şarkı eklendi</numerusform>
        </translation>
    </message>
    <message id="scan_error">
        <source>Scan error</source>
        <translation>Tarama hatası</translation>
    </message>
    <message id="import_error">
        <source>Import error</source>
        <translation>İçe aktarma hatası</translation>
    </message>
    <message id="delete_song_title">
        <source>Delete song</source>
        <translation>Şarkıyı sil</translation>
    </message>
    <message id="delete_song_confirm">
        <source>Delete "{title}" from this device?</source>
        <translation>"{title}" cihazdan silinsin mi?</translation>
    </message>
    <message id="empty_downloads_sub">
        <source>Add mp3 files from your device and listen offline.</source>
        <translation>Cihazından mp3 dosyaları ekle ve çevrimdışı dinle.</translation>
    </message>
    <message id="add_song">
        <source>Add Song</source>
        <translation>Şarkı Ekle</translation>
    </message>
    <message id="search_hint">
        <source>Search song or artist...</source>
        <translation>Şarkı veya sanatçı ara...</translation>
    </message>
    <message id="no_results">
        <source>No results</source>
        <translation>Sonuç yok</translation>
    </message>
    <message id="tab_library">
        <source>Library</source>
        <translation>Kütüphane</translation>
    </message>
    <message id="tab_server">
        <source>Server</source>
        <translation>Sunucu</translation>
    </message>
    <message id="tab_youtube">
        <source>YouTube Music</source>
        <translation>YouTube Music</translation>
    </message>
    <message id="yt_search_hint">
        <source>Search songs, artists or videos…</source>
        <translation>Şarkı, sanatçı veya video ara…</translation>
    </message>
    <message id="yt_unreachable">
        <source>YouTube server unreachable. Make sure the server is running.</source>
        <translation>YouTube sunucusuna ulaşılamıyor. Sunucunun çalıştığından emin ol.</translation>
    </message>
    <message id="server_unreachable">
        <source>Could not reach the server. Check Settings → Server address.</source>
        <translation>Sunucuya ulaşılamadı. Ayarlar → Sunucu adresi bölümünü kontrol et.</translation>
    </message>
    <message id="server_load_error">
        <source>Could not load songs from the server.</source>
        <translation>Sunucudaki şarkılar yüklenemedi.</translation>
    </message>
    <message id="server_empty">
        <source>No songs on the server</source>
        <translation>Sunucuda şarkı yok</translation>
    </message>
    <message id="downloading">
        <source>Downloading...</source>
        <translation>İndiriliyor...</translation>
    </message>
    <message id="download_done">
        <source>"{name}" downloaded.</source>
        <translation>"{name}" indirildi.</translation>
    </message>
    <message id="download_failed">
        <source>Download failed.</source>
        <translation>İndirme başarısız oldu.</translation>
    </message>
    <message id="link_open_failed">
        <source>Could not open link.</source>
        <translation>Bağlantı açılamadı.</translation>
    </message>
    <message id="download_tooltip">
        <source>Download</source>
        <translation>İndir</translation>
    </message>
    <message id="nothing_playing">
        <source>Nothing playing</source>
        <translation>Şu an çalan bir şey yok</translation>
    </message>
    <message id="playback_error">
        <source>Could not play: {error}</source>
        <translation>Şarkı çalınamadı: {error}</translation>
    </message>
    <message id="close">
        <source>Close</source>
        <translation>Kapat</translation>
    </message>
    <message id="store_not_readable">
        <source>Your saved music data ({path}) could not be read: {reason}. The file was left as it is; changes made now will not be kept. Give the file read and write permission back, then start the app again.</source>
        <translation>Kayıtlı müzik verilerin ({path}) okunamadı: {reason}. Dosyaya dokunulmadı; şimdi yapılan değişiklikler saklanmayacak. Dosyanın okuma ve yazma iznini geri verip uygulamayı yeniden başlat.</translation>
    </message>
    <message id="store_moved_aside">
        <source>Your saved music data ({path}) was damaged and could not be read: {reason}. It was kept unchanged as {moved}, and the app started with empty settings.</source>
        <translation>Kayıtlı müzik verilerin ({path}) bozuk olduğu için okunamadı: {reason}. Dosya değiştirilmeden {moved} olarak saklandı ve uygulama boş ayarlarla başladı.</translation>
    </message>
    <message id="sound_device_error">
        <source>Could not open the sound device. Check that it is connected and not in use, then press play again.</source>
        <translation>Ses aygıtı açılamadı. Bağlı olduğunu ve başka bir programca kullanılmadığını kontrol edip yeniden oynat.</translation>
    </message>
    <message id="favorite">
        <source>Like</source>
        <translation>Beğen</translation>
    </message>
    <message id="favorite_remove">
        <source>Remove from favorites</source>
        <translation>Favorilerden çıkar</translation>
    </message>
    <message id="favorites_title">
        <source>Favorite Songs</source>
        <translation>Favori Şarkılar</translation>
    </message>
    <message id="favorites_empty">
        <source>No favorite songs yet</source>
        <translation>Henüz favori şarkı yok</translation>
    </message>
    <message id="removed_from_favorites">
        <source>Removed from favorites</source>
        <translation>Favorilerden çıkarıldı</translation>
    </message>
    <message id="playlists_title">
        <source>Playlists</source>
        <translation>Çalma Listeleri</translation>
    </message>
    <message id="new_playlist">
        <source>New Playlist</source>
        <translation>Yeni Çalma Listesi</translation>
    </message>
    <message id="playlist_name_hint">
        <source>Playlist name</source>
        <translation>Liste adı</translation>
    </message>
    <message id="create_playlist">
        <source>Create Playlist</source>
        <translation>Çalma Listesi Oluştur</translation>
    </message>
    <message id="playlist_created">
        <source>Playlist "{name}" created</source>
        <translation>"{name}" çalma listesi oluşturuldu</translation>
    </message>
    <message id="add_to_playlist">
        <source>Add to playlist</source>
        <translation>Listeye ekle</translation>
    </message>
    <message id="added_to_playlist">
        <source>Added to "{name}"</source>
        <translation>"{name}" listesine eklendi</translation>
    </message>
    <message id="songs_added_to_playlist" numerus="yes">
        <source>{count} songs added</source>
        <translation>
            <numerusform>{count} şarkı listeye eklendi</numerusform>
        </translation>
    </message>
    <message id="remove_from_playlist">
        <source>Remove from playlist</source>
        <translation>Listeden çıkar</translation>
    </message>
    <message id="renamed">
        <source>Renamed</source>
        <translation>Yeniden adlandırıldı</translation>
    </message>
    <message id="playlist_empty">
        <source>No songs in this playlist yet.
Use "Add to playlist" from a song.</source>
        <translation>Bu listede henüz şarkı yok.
Şarkılardan "Listeye ekle" ile doldur.</translation>
    </message>
    <message id="playlist_deleted">
        <source>Playlist deleted</source>
        <translation>Çalma listesi silindi</translation>
    </message>
    <message id="playlist_delete_confirm">
        <source>Delete playlist "{name}"?</source>
        <translation>"{name}" çalma listesi silinsin mi?</translation>
    </message>
    <message id="play_all">
        <source>Play All</source>
        <translation>Tümünü Çal</translation>
    </message>
    <message id="delete_playlist_tooltip">
        <source>Delete playlist</source>
        <translation>Listeyi sil</translation>
    </message>
    <message id="rename_playlist_tooltip">
        <source>Rename</source>
        <translation>Yeniden adlandır</translation>
    </message>
    <message id="queue_title">
        <source>Queue</source>
        <translation>Çalma Sırası</translation>
    </message>
    <message id="queue_empty">
        <source>The queue is empty</source>
        <translation>Çalma sırası boş</translation>
    </message>
    <message id="remove_from_queue">
        <source>Remove from queue</source>
        <translation>Sıradan çıkar</translation>
    </message>
    <message id="up_next">
        <source>Up next</source>
        <translation>Sıradakiler</translation>
    </message>
    <message id="play_next">
        <source>Play next</source>
        <translation>Sıradaki olarak çal</translation>
    </message>
    <message id="add_to_queue">
        <source>Add to queue</source>
        <translation>Sıraya ekle</translation>
    </message>
    <message id="queued_next">
        <source>"{name}" plays next</source>
        <translation>"{name}" sıradaki olarak çalacak</translation>
    </message>
    <message id="queued_last">
        <source>"{name}" added to the queue</source>
        <translation>"{name}" sıraya eklendi</translation>
    </message>
    <message id="shuffle">
        <source>Shuffle</source>
        <translation>Karıştır</translation>
    </message>
    <message id="repeat_all">
        <source>Repeat all</source>
        <translation>Tümünü tekrarla</translation>
    </message>
    <message id="repeat_one">
        <source>Repeat one</source>
        <translation>Bu şarkıyı tekrarla</translation>
    </message>
    <message id="repeat_off">
        <source>Repeat off</source>
        <translation>Tekrar kapalı</translation>
    </message>
    <message id="sec_playback">
        <source>PLAYBACK</source>
        <translation>OYNATMA</translation>
    </message>
    <message id="volume_levelling">
        <source>Volume levelling</source>
        <translation>Ses seviyeleme</translation>
    </message>
    <message id="levelling_off">
        <source>Off</source>
        <translation>Kapalı</translation>
    </message>
    <message id="levelling_track">
        <source>Track</source>
        <translation>Parça</translation>
    </message>
    <message id="levelling_album">
        <source>Album</source>
        <translation>Albüm</translation>
    </message>
    <message id="music_folder">
        <source>Music folder</source>
        <translation>Müzik klasörü</translation>
    </message>
    <message id="music_folder_pick">
        <source>Choose music folder</source>
        <translation>Müzik klasörünü seç</translation>
    </message>
    <message id="music_folder_default">
        <source>Default music folder</source>
        <translation>Varsayılan müzik klasörü</translation>
    </message>
    <message id="music_folder_set">
        <source>Music folder set: "{path}"</source>
        <translation>Müzik klasörün seçildi: "{path}"</translation>
    </message>
    <message id="music_folder_disabled">
        <source>Choosing a music folder is not available</source>
        <translation>Müzik klasörü seçimi kullanılamıyor</translation>
    </message>
    <message id="use_default">
        <source>Use default</source>
        <translation>Varsayılanı kullan</translation>
    </message>
    <message id="account_screen_title">
        <source>Account</source>
        <translation>Hesap</translation>
    </message>
    <message id="account_info">
        <source>One account: web (http://127.0.0.1:3000) and this app share the same login.</source>
        <translation>Tek hesap: web (http://127.0.0.1:3000) ve bu uygulama ortak giriş kullanır.</translation>
    </message>
    <message id="new_account">
        <source>Create new account</source>
        <translation>Yeni hesap oluştur</translation>
    </message>
    <message id="sign_in_to">
        <source>Sign in to your account</source>
        <translation>Hesabına giriş yap</translation>
    </message>
    <message id="name">
        <source>Name</source>
        <translation>Ad</translation>
    </message>
    <message id="email">
        <source>Email</source>
        <translation>E-posta</translation>
    </message>
    <message id="min4">
        <source>At least 4 characters</source>
        <translation>En az 4 karakter</translation>
    </message>
    <message id="register">
        <source>Sign Up</source>
        <translation>Kayıt Ol</translation>
    </message>
    <message id="login">
        <source>Sign In</source>
        <translation>Giriş Yap</translation>
    </message>
    <message id="have_account">
        <source>Already have an account? Sign in</source>
        <translation>Zaten hesabın var mı? Giriş yap</translation>
    </message>
    <message id="no_account">
        <source>No account yet? Sign up</source>
        <translation>Henüz hesabın yok mu? Kayıt ol</translation>
    </message>
    <message id="update_name">
        <source>Update your name</source>
        <translation>Adını güncelle</translation>
    </message>
    <message id="logout">
        <source>Sign Out</source>
        <translation>Çıkış Yap</translation>
    </message>
    <message id="delete_account">
        <source>Delete Account</source>
        <translation>Hesabı Sil</translation>
    </message>
    <message id="delete_account_title">
        <source>Delete account</source>
        <translation>Hesabı sil</translation>
    </message>
    <message id="delete_account_confirm">
        <source>Your account will be permanently deleted from the server. Enter your password to continue:</source>
        <translation>Hesabın sunucudan kalıcı olarak silinecek. Devam etmek için şifreni gir:</translation>
    </message>
    <message id="permanently_delete">
        <source>Delete Forever</source>
        <translation>Kalıcı Olarak Sil</translation>
    </message>
    <message id="name_required">
        <source>Name cannot be empty.</source>
        <translation>Ad boş olamaz.</translation>
    </message>
    <message id="email_pass_required">
        <source>Email and password cannot be empty.</source>
        <translation>E-posta ve şifre boş olamaz.</translation>
    </message>
    <message id="name_updated">
        <source>Name updated</source>
        <translation>Ad güncellendi</translation>
    </message>
    <message id="pass_required">
        <source>Password is required to delete.</source>
        <translation>Silmek için şifre gerekli.</translation>
    </message>
    <message id="welcome_registered">
        <source>Your account was created. You can sign in with the same account on the website.</source>
        <translation>Hesabın oluşturuldu. Web sitesinde de aynı hesapla giriş yapabilirsin.</translation>
    </message>
    <message id="signed_in_as">
        <source>Signed in as {name}.</source>
        <translation>{name} olarak giriş yapıldı.</translation>
    </message>
    <message id="signed_out">
        <source>Signed out.</source>
        <translation>Çıkış yapıldı.</translation>
    </message>
    <message id="account_deleted">
        <source>Account deleted.</source>
        <translation>Hesap silindi.</translation>
    </message>
    <message id="unexpected_error">
        <source>Something went wrong.</source>
        <translation>Bir şeyler ters gitti.</translation>
    </message>
    <message id="song_details_from_tags">
        <source>Song details from tags</source>
        <translation>Etiketlerden şarkı bilgileri</translation>
    </message>
    <message id="song_details_on">
        <source>Title, artist, album and length from the files' tags</source>
        <translation>Başlık, sanatçı, albüm ve süre dosyaların etiketlerinden</translation>
    </message>
    <message id="song_details_off">
        <source>Titles from file names</source>
        <translation>Başlıklar dosya adlarından</translation>
    </message>
    <message id="sec_desktop">
        <source>DESKTOP</source>
        <translation>MASAÜSTÜ</translation>
    </message>
    <message id="tray_keep_playing">
        <source>Keep playing in the tray when the window is closed</source>
        <translation>Pencere kapatılınca tepside çalmaya devam et</translation>
    </message>
    <message id="tray_keep_playing_on">
        <source>Closing the window hides it; quit from the tray icon's menu</source>
        <translation>Pencereyi kapatmak onu gizler; tepsi simgesinin menüsünden çık</translation>
    </message>
    <message id="tray_keep_playing_off">
        <source>Closing the window quits</source>
        <translation>Pencereyi kapatmak uygulamadan çıkar</translation>
    </message>
    <message id="tray_unavailable">
        <source>Not available: this desktop has no tray to show the icon</source>
        <translation>Kullanılamıyor: bu masaüstünde simgeyi gösterecek bir tepsi yok</translation>
    </message>
    <message id="song_notifications">
        <source>Song notifications</source>
        <translation>Şarkı bildirimleri</translation>
    </message>
    <message id="song_notifications_on">
        <source>A notification names the new song while the window is in the background</source>
        <translation>Pencere arka plandayken yeni şarkı bir bildirimle gösterilir</translation>
    </message>
    <message id="song_notifications_off">
        <source>No notifications</source>
        <translation>Bildirim yok</translation>
    </message>
    <message id="tray_show_window">
        <source>Show window</source>
        <translation>Pencereyi göster</translation>
    </message>
    <message id="tray_hide_window">
        <source>Hide window</source>
        <translation>Pencereyi gizle</translation>
    </message>
    <message id="tray_quit">
        <source>Quit</source>
        <translation>Çık</translation>
    </message>
    <message id="sort_by">
        <source>Sort by</source>
        <translation>Sırala</translation>
    </message>
    <message id="sort_added">
        <source>Date added</source>
        <translation>Eklenme tarihi</translation>
    </message>
    <message id="sort_title">
        <source>Title</source>
        <translation>Başlık</translation>
    </message>
    <message id="sort_artist">
        <source>Artist</source>
        <translation>Sanatçı</translation>
    </message>
    <message id="sort_album">
        <source>Album</source>
        <translation>Albüm</translation>
    </message>
    <message id="songs_folder_missing">
        <source>The songs folder {path} cannot be used: it is not there, and it cannot be made (a drive that is not connected?).</source>
        <translation>Şarkı klasörü {path} kullanılamıyor: klasör yok ve oluşturulamıyor (bağlı olmayan bir sürücü olabilir mi?).</translation>
    </message>
    <message id="songs_folder_not_folder">
        <source>The songs folder {path} cannot be used: a file stands in its place, not a folder.</source>
        <translation>Şarkı klasörü {path} kullanılamıyor: onun yerinde bir klasör değil, bir dosya var.</translation>
    </message>
    <message id="songs_folder_dangling">
        <source>The songs folder {path} cannot be used: it is a link to a place that does not exist.</source>
        <translation>Şarkı klasörü {path} kullanılamıyor: var olmayan bir yeri gösteren bir bağlantı.</translation>
    </message>
    <message id="songs_folder_unreadable">
        <source>The songs folder {path} cannot be read (in full): the app has no permission to look into it.</source>
        <translation>Şarkı klasörü {path} (tamamen) okunamıyor: uygulamanın içine bakma izni yok.</translation>
    </message>
    <message id="songs_folder_emptied">
        <source>The songs folder {path} no longer holds the songs saved from it: it is empty, or was deleted and made anew.</source>
        <translation>Şarkı klasörü {path} içinde, ondan kaydedilen şarkılar artık yok: klasör boş ya da silinip yeniden oluşturulmuş.</translation>
    </message>
    <message id="songs_folder_kept">
        <source>Those songs keep their likes and playlist places and come back when their files are there again.</source>
        <translation>Bu şarkıların beğenileri ve çalma listelerindeki yerleri saklanıyor; dosyaları geri geldiğinde şarkılar da geri gelir.</translation>
    </message>
    <message id="songs_folder_fallback">
        <source>Songs you add meanwhile go to {path}.</source>
        <translation>Bu arada eklediğin şarkılar {path} klasörüne kaydedilir.</translation>
    </message>
    <message id="a11y_accent_swatch">
        <source>Accent colour {count}</source>
        <translation>Vurgu rengi {count}</translation>
    </message>
    <message id="a11y_close_player">
        <source>Close player</source>
        <translation>Oynatıcıyı kapat</translation>
    </message>
    <message id="a11y_close_up_next">
        <source>Close Up next</source>
        <translation>Sıradakileri kapat</translation>
    </message>
    <message id="a11y_delete_profile">
        <source>Delete profile {profile}</source>
        <translation>{profile} profilini sil</translation>
    </message>
    <message id="a11y_downloaded_songs">
        <source>Downloaded songs</source>
        <translation>İndirilen şarkılar</translation>
    </message>
    <message id="a11y_player_add_to_playlist">
        <source>Add to playlist</source>
        <translation>Çalma listesine ekle</translation>
    </message>
    <message id="a11y_player_page">
        <source>Now playing</source>
        <translation>Şimdi çalıyor</translation>
    </message>
    <message id="a11y_player_position">
        <source>Position, {position} of {duration}</source>
        <translation>Konum, {position} / {duration}</translation>
    </message>
    <message id="a11y_playlist_songs">
        <source>Songs of {name}</source>
        <translation>{name} listesinin şarkıları</translation>
    </message>
    <message id="a11y_queue_row">
        <source>{title}, {name}</source>
        <translation>{title}, {name}</translation>
    </message>
    <message id="a11y_results_library">
        <source>Library results</source>
        <translation>Kitaplık sonuçları</translation>
    </message>
    <message id="a11y_results_server">
        <source>Server results</source>
        <translation>Sunucu sonuçları</translation>
    </message>
    <message id="a11y_results_youtube">
        <source>YouTube Music results</source>
        <translation>YouTube Music sonuçları</translation>
    </message>
    <message id="a11y_save_server">
        <source>Save server address</source>
        <translation>Sunucu adresini kaydet</translation>
    </message>
    <message id="a11y_scanning">
        <source>Scanning the songs folder</source>
        <translation>Şarkı klasörü taranıyor</translation>
    </message>
    <message id="a11y_screen_back">
        <source>Back</source>
        <translation>Geri</translation>
    </message>
    <message id="a11y_search_modes">
        <source>Search in</source>
        <translation>Arama yeri</translation>
    </message>
    <message id="a11y_sort_songs">
        <source>Sort songs</source>
        <translation>Şarkıları sırala</translation>
    </message>
    <message id="a11y_open_player">
        <source>Opens the full-screen player</source>
        <translation>Tam ekran oynatıcıyı açar</translation>
    </message>
    <message id="a11y_song_menu">
        <source>Options for {title}</source>
        <translation>{title} için seçenekler</translation>
    </message>
    <message id="view_by">
        <source>Show</source>
        <translation>Göster</translation>
    </message>
    <message id="view_songs">
        <source>Songs</source>
        <translation>Şarkılar</translation>
    </message>
    <message id="view_albums">
        <source>Albums</source>
        <translation>Albümler</translation>
    </message>
    <message id="view_artists">
        <source>Artists</source>
        <translation>Sanatçılar</translation>
    </message>
    <message id="view_genres">
        <source>Genres</source>
        <translation>Türler</translation>
    </message>
    <message id="view_folders">
        <source>Folders</source>
        <translation>Klasörler</translation>
    </message>
    <message id="unknown_album">
        <source>Unknown album</source>
        <translation>Bilinmeyen albüm</translation>
    </message>
    <message id="unknown_artist">
        <source>Unknown artist</source>
        <translation>Bilinmeyen sanatçı</translation>
    </message>
    <message id="various_artists">
        <source>Various artists</source>
        <translation>Çeşitli sanatçılar</translation>
    </message>
    <message id="albums_count">
        <source>{count} albums</source>
        <translation>{count} albüm</translation>
    </message>
    <message id="disc_number">
        <source>Disc {count}</source>
        <translation>Disk {count}</translation>
    </message>
    <message id="play">
        <source>Play</source>
        <translation>Çal</translation>
    </message>
    <message id="go_to_album">
        <source>Go to album</source>
        <translation>Albüme git</translation>
    </message>
    <message id="go_to_artist">
        <source>Go to artist</source>
        <translation>Sanatçıya git</translation>
    </message>
    <message id="browse_needs_details">
        <source>Albums, artists and genres are read from the songs' tags, which are not shown now.</source>
        <translation>Albümler, sanatçılar ve türler şarkıların etiketlerinden okunur; etiketler şu an gösterilmiyor.</translation>
    </message>
    <message id="show_song_details">
        <source>Show song details</source>
        <translation>Şarkı ayrıntılarını göster</translation>
    </message>
    <message id="folder_up">
        <source>Up one folder</source>
        <translation>Bir üst klasör</translation>
    </message>
    <message id="songs_folder_top">
        <source>Songs folder</source>
        <translation>Şarkı klasörü</translation>
    </message>
    <message id="a11y_play_folder">
        <source>Play the folder {name}</source>
        <translation>{name} klasörünü çal</translation>
    </message>
    <message id="a11y_view_music">
        <source>Show music as</source>
        <translation>Müziği göster</translation>
    </message>
    <message id="a11y_album_tile">
        <source>{title} by {artist}</source>
        <translation>{artist}: {title}</translation>
    </message>
    <message id="a11y_group_row">
        <source>{name}, {count}</source>
        <translation>{name}, {count}</translation>
    </message>
    <message id="a11y_album_songs">
        <source>Songs of {name}</source>
        <translation>{name} şarkıları</translation>
    </message>
    <message id="a11y_albums_of">
        <source>Albums of {name}</source>
        <translation>{name} albümleri</translation>
    </message>
    <message id="a11y_open_album">
        <source>Opens the album page</source>
        <translation>Albüm sayfasını açar</translation>
    </message>
    <message id="a11y_open_artist">
        <source>Opens the artist page</source>
        <translation>Sanatçı sayfasını açar</translation>
    </message>
    <message id="import_playlist">
        <source>Import playlist</source>
        <translation>Çalma listesi içe aktar</translation>
    </message>
    <message id="export_playlist">
        <source>Export playlist</source>
        <translation>Çalma listesini dışa aktar</translation>
    </message>
    <message id="playlist_imported" numerus="yes">
        <source>Playlist "{name}": {count} songs added</source>
        <translation>
            <numerusform>"{name}" listesi: {count} şarkı eklendi</numerusform>
        </translation>
    </message>
    <message id="playlist_not_found" numerus="yes">
        <source>{count} entries not found</source>
        <translation>
            <numerusform>{count} öğe bulunamadı</numerusform>
        </translation>
    </message>
    <message id="playlist_too_large">
        <source>{name} is too large to be a playlist.</source>
        <translation>{name} bir çalma listesi için çok büyük.</translation>
    </message>
    <message id="playlist_unreadable">
        <source>{name} could not be read as a playlist.</source>
        <translation>{name} çalma listesi olarak okunamadı.</translation>
    </message>
    <message id="playlist_exported">
        <source>Playlist saved as {name}</source>
        <translation>Çalma listesi {name} olarak kaydedildi</translation>
    </message>
    <message id="playlist_export_failed">
        <source>The playlist could not be saved as {name}.</source>
        <translation>Çalma listesi {name} olarak kaydedilemedi.</translation>
    </message>
    <message id="a11y_move_song">
        <source>Move {title}</source>
        <translation>{title} şarkısını taşı</translation>
    </message>
    <message id="a11y_move_keys">
        <source>Alt+Up or Alt+Down moves the song</source>
        <translation>Alt+Yukarı veya Alt+Aşağı şarkıyı taşır</translation>
    </message>
</context>
</TS>
