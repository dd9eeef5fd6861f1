pragma Singleton
import QtQuick

// The text look-up of every view: L.of("songs_count", { count: 3 }). Bindings that call it
// follow language changes, because the look-up reads the controller's language here.
QtObject {
    function of(key, values) {
        const controller = LocaleScope.controller
        if (!controller)
            return key
        controller.isEnglish  // a dependency of the calling binding
        return values === undefined ? controller.t(key) : controller.t(key, values)
    }
}
