import QtQuick
import QtQuick.Controls
import Virel

// The account page, opened over Settings: an info card, then the sign-in card (server
// address, name when signing up, e-mail, password) or, once signed in, the signed-in card
// (rename, sign out, delete), and a fixed note under them. `closed` asks the page stack to
// close it (the back arrow or Esc).
Rectangle {
    id: screen
    objectName: "accountScreen"
    // The root's services (AppRoot.services).
    property alias services: controller.services
    readonly property alias controller: controller
    signal closed()

    readonly property var theme: AppThemeScope.theme
    readonly property color accent: theme ? theme.accentColor : "#1db954"
    readonly property color onAccent: theme ? theme.accentContrastColor : "black"
    readonly property color cardColor: theme ? theme.cardColor : "#181818"
    readonly property bool english: LocaleScope.controller ? LocaleScope.controller.isEnglish : false
    color: theme ? theme.pageColor : "#121212"
    focus: true
    Accessible.role: Accessible.Pane
    Accessible.name: L.of("account_screen_title")

    AccountScreenController {
        id: controller
        onMessage: (text) => snack.show(text)
    }
    Component.onCompleted: controller.start()
    Keys.onEscapePressed: (event) => {
        event.accepted = true
        screen.closed()
    }

    function submit() {
        screen.forceActiveFocus()  // the keyboard leaves the fields
        controller.submit()
    }

    // A card of the page: the card colour, a faint white outline, 16 of inner margin.
    component Card: Rectangle {
        default property alias content: cardColumn.data
        property alias spacing: cardColumn.spacing
        width: parent ? parent.width : 0
        height: cardColumn.implicitHeight + 32
        radius: 12
        color: screen.cardColor
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.1)
        Column {
            id: cardColumn
            x: 16
            y: 16
            width: parent.width - 32
            spacing: 16
        }
    }

    // A button drawn as an outline: an icon and a label in one colour.
    component OutlinedAction: Rectangle {
        id: action
        property string text
        property string icon
        property color tint: "white"
        signal clicked()
        height: 44
        radius: height / 2
        color: "transparent"
        border.width: 1
        border.color: Qt.rgba(tint.r, tint.g, tint.b, 0.5)
        opacity: enabled ? 1 : 0.38
        activeFocusOnTab: true
        Accessible.role: Accessible.Button
        Accessible.name: text
        Accessible.onPressAction: action.clicked()
        Keys.onReturnPressed: action.clicked()
        Keys.onEnterPressed: action.clicked()
        Keys.onSpacePressed: action.clicked()
        ScreenFocusRing {}
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: action.tint
            opacity: actionArea.pressed ? 0.12 : (actionArea.containsMouse ? 0.06 : 0)
        }
        Row {
            anchors.centerIn: parent
            spacing: 8
            Icon {
                anchors.verticalCenter: parent.verticalCenter
                name: action.icon
                size: 18
                color: action.tint
            }
            VText {
                anchors.verticalCenter: parent.verticalCenter
                text: action.text
                color: action.tint
                size: 14
                font.weight: Font.Medium
            }
        }
        MouseArea {
            id: actionArea
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: action.clicked()
        }
    }

    ScreenTopBar {
        id: topBar
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        title: L.of("account_screen_title")
        backButton: true
        onBack: screen.closed()
    }

    AppBackground {
        anchors.top: topBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom

        Flickable {
            id: scroller
            objectName: "accountScroll"
            anchors.fill: parent
            clip: true
            contentWidth: width
            contentHeight: body.height + 32
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}
            FocusInView { flickable: scroller }

            Column {
                id: body
                y: 16
                width: Math.min(scroller.width - 32, 640)
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 16

                // The info card.
                Card {
                    objectName: "accountInfoCard"
                    Row {
                        width: parent.width
                        spacing: 12
                        Icon {
                            name: "link"
                            size: 22
                            color: screen.accent
                        }
                        VText {
                            width: parent.width - 34
                            anchors.verticalCenter: parent.verticalCenter
                            text: L.of("account_info")
                            color: "#9e9e9e"
                            size: 13
                            wrapMode: Text.Wrap
                        }
                    }
                }

                // The sign-in card.
                Card {
                    objectName: "signInCard"
                    visible: !controller.signedIn
                    Row {
                        spacing: 10
                        Icon {
                            anchors.verticalCenter: parent.verticalCenter
                            name: "account_circle"
                            size: 26
                            color: screen.accent
                        }
                        VText {
                            objectName: "signInHeading"
                            anchors.verticalCenter: parent.verticalCenter
                            text: controller.signUpMode ? L.of("new_account") : L.of("sign_in_to")
                            size: 18
                            font.bold: true
                        }
                    }
                    AccountField {
                        objectName: "serverField"
                        width: parent.width
                        label: L.of("server_address")
                        hint: controller.defaultServerAddress
                        icon: "dns"
                        inputHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoAutoUppercase
                        text: controller.serverAddress
                        onEdited: (text) => controller.serverAddress = text
                    }
                    AccountField {
                        objectName: "nameField"
                        visible: controller.signUpMode
                        width: parent.width
                        label: L.of("name")
                        hint: L.of("name")
                        icon: "person"
                        text: controller.name
                        onEdited: (text) => controller.name = text
                    }
                    AccountField {
                        objectName: "emailField"
                        width: parent.width
                        label: L.of("email")
                        hint: "you@example.com"
                        icon: "mail"
                        inputHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
                        text: controller.email
                        onEdited: (text) => controller.email = text
                    }
                    AccountField {
                        objectName: "passwordField"
                        width: parent.width
                        label: L.of("password")
                        hint: L.of("min4")
                        icon: "lock"
                        hidden: true
                        inputHints: Qt.ImhHiddenText | Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
                        text: controller.password
                        onEdited: (text) => controller.password = text
                        onAccepted: screen.submit()
                    }
                    FilledButton {
                        objectName: "submitButton"
                        Accessible.name: controller.signUpMode ? L.of("register") : L.of("login")
                        width: parent.width
                        height: 48
                        radius: 12
                        enabled: !controller.busy
                        busy: controller.busy
                        opacity: 1
                        contentColor: screen.onAccent
                        text: controller.busy ? "" : (controller.signUpMode ? L.of("register") : L.of("login"))
                        onClicked: screen.submit()
                    }
                    TextButton {
                        objectName: "modeSwitch"
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: controller.signUpMode ? L.of("have_account") : L.of("no_account")
                        color: screen.accent
                        onClicked: controller.signUpMode = !controller.signUpMode
                    }
                }

                // The signed-in card.
                Card {
                    objectName: "signedInCard"
                    visible: controller.signedIn
                    Item {
                        width: parent.width
                        height: 56
                        Rectangle {
                            id: badge
                            objectName: "accountBadge"
                            anchors.verticalCenter: parent.verticalCenter
                            width: 52
                            height: 52
                            radius: 26
                            color: screen.accent
                            VText {
                                objectName: "badgeLetter"
                                anchors.centerIn: parent
                                text: controller.badgeLetter
                                color: screen.onAccent
                                size: 22
                                font.bold: true
                            }
                        }
                        Column {
                            anchors.left: badge.right
                            anchors.leftMargin: 14
                            anchors.right: tick.left
                            anchors.rightMargin: 8
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 2
                            VText {
                                objectName: "accountName"
                                width: parent.width
                                text: controller.userName
                                size: 17
                                font.bold: true
                                elide: Text.ElideRight
                            }
                            VText {
                                objectName: "accountEmail"
                                width: parent.width
                                text: controller.userEmail
                                color: "#9e9e9e"
                                size: 13
                                elide: Text.ElideRight
                            }
                        }
                        Icon {
                            id: tick
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            name: "check_circle"
                            size: 24
                            color: screen.accent
                        }
                    }
                    // Without a secret store the sign-in is not kept: say so before it surprises.
                    Row {
                        objectName: "sessionOnlyLine"
                        visible: controller.sessionOnly
                        width: parent.width
                        spacing: 8
                        Icon {
                            name: "info"
                            size: 16
                            color: "#ffb74d"
                        }
                        VText {
                            width: parent.width - 24
                            text: controller.sessionOnlyText(screen.english)
                            color: "#ffb74d"
                            size: 12
                            wrapMode: Text.Wrap
                        }
                    }
                    AccountField {
                        objectName: "renameField"
                        width: parent.width
                        label: L.of("update_name")
                        hint: controller.userName
                        icon: "badge"
                        textColor: screen.accent
                        text: controller.name
                        onEdited: (text) => controller.name = text
                        onAccepted: controller.updateName()
                    }
                    Item {
                        width: parent.width
                        height: saveButton.height
                        TextButton {
                            id: saveButton
                            objectName: "saveNameButton"
                            anchors.right: parent.right
                            enabled: !controller.busy
                            icon: "save"
                            text: L.of("save")
                            color: screen.accent
                            onClicked: controller.updateName()
                        }
                    }
                    Row {
                        width: parent.width
                        spacing: 12
                        OutlinedAction {
                            objectName: "logoutButton"
                            width: (parent.width - 12) / 2
                            enabled: !controller.busy
                            icon: "logout"
                            text: L.of("logout")
                            onClicked: controller.logout()
                        }
                        OutlinedAction {
                            objectName: "deleteAccountButton"
                            width: (parent.width - 12) / 2
                            enabled: !controller.busy
                            icon: "delete_forever"
                            text: L.of("delete_account")
                            tint: "#ff5252"
                            onClicked: deleteDialog.open()
                        }
                    }
                }

                VText {
                    objectName: "serverNote"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: "VirelServer adresi, web sitesiyle aynı veritabanına (accounts.json) bağlanmak için kullanılır."
                    color: "#6e6e6e"
                    size: 12
                    wrapMode: Text.Wrap
                }
            }
        }
    }

    // Asks for the password; Cancel, Esc or a tap outside answer no and send nothing.
    VDialog {
        id: deleteDialog
        objectName: "deleteAccountDialog"
        title: L.of("delete_account_title")
        onOpened: deletePassword.forceActiveFocus()
        onClosed: deletePassword.text = ""

        function confirm() {
            const password = deletePassword.text
            deleteDialog.close()
            controller.deleteAccount(password)
        }

        VText {
            width: parent.width
            text: L.of("delete_account_confirm")
            color: "#9e9e9e"
            size: 14
            wrapMode: Text.Wrap
        }
        TextField {
            id: deletePassword
            objectName: "deletePasswordField"
            Accessible.name: L.of("password")
            // Named by its label, as the sign-in card's password field (the toolkit names no
            // hidden field); still read as a password field, from its echo mode.
            Accessible.onPasswordEditChanged: if (Accessible.passwordEdit) Accessible.passwordEdit = false
            width: parent.width
            color: "white"
            echoMode: TextInput.Password
            passwordCharacter: "•"
            inputMethodHints: Qt.ImhHiddenText | Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
            placeholderText: L.of("password")
            placeholderTextColor: "#9e9e9e"
            selectionColor: "#ff5252"
            font.pixelSize: Math.round(16 * (AppThemeScope.theme ? AppThemeScope.theme.scale : 1))
            leftPadding: 0
            background: Rectangle {
                color: "transparent"
                Rectangle {
                    anchors.bottom: parent.bottom
                    width: parent.width
                    height: deletePassword.activeFocus ? 2 : 1
                    color: deletePassword.activeFocus ? "#ff5252" : "#9e9e9e"
                }
            }
            onAccepted: deleteDialog.confirm()
        }
        buttons: [
            TextButton {
                objectName: "cancelButton"
                text: L.of("cancel")
                onClicked: deleteDialog.close()
            },
            TextButton {
                objectName: "confirmButton"
                text: L.of("permanently_delete")
                color: "#ff5252"
                onClicked: deleteDialog.confirm()
            }
        ]
    }

    SnackBar {
        id: snack
        objectName: "snackBar"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24
    }
}
