#!/usr/bin/env python3
"""Writes data/Langs/English.lang and data/Langs/French.lang.

Every string id of the string table and every captioned control of the windows, with the
English built-in text and our French translation side by side, so the two files never drift
apart. Multi-line texts break lines with a line feed followed by a carriage return.

Usage: tools/gen_langs.py [data/Langs]
"""
import os
import sys
import xml.etree.ElementTree as ET

HOME = 'http://www.parloo.example'
BR = '\n\r'

# (id, English, French)
STRINGS = [
    ('msgstatushint', 'Set status on your wall', 'Publier un statut sur votre mur'),
    ('msgmusicstatushint', 'Set current song on your wall', 'Publier la chanson en cours sur votre mur'),
    ('msgKeycannotuse', 'This key cannot be used', 'Cette touche ne peut pas être utilisée'),
    ('strSecond', 'seconds', 'secondes'),
    ('strminute', 'minute', 'minute'),
    ('strminutes', 'minutes', 'minutes'),
    ('msgSignOutRequire',
     'Language will be changed after signing out. Do you want to sign out now?' + BR
     + 'Click Yes to sign-out now or No to change language later.',
     'La langue changera après la déconnexion. Voulez-vous vous déconnecter maintenant ?' + BR
     + 'Cliquez sur Oui pour vous déconnecter maintenant ou sur Non pour changer de langue plus tard.'),
    ('msgHotKeyInUse', 'Hot key is being used. Please choose another!',
     'Ce raccourci est déjà utilisé. Veuillez en choisir un autre !'),
    ('msgEndTask', 'Do you want to close current mail/wall sending?',
     "Voulez-vous interrompre l'envoi de messages ou de publications en cours ?"),
    ('AnnCaption', 'Parloo for Facebook - Anncouncement', 'Parloo for Facebook - Annonce'),
    ('msgMusicStatus', ' is listening to %s', ' écoute %s'),
    ('msgGetBuddy', 'Loading buddy list ...', 'Chargement de la liste de contacts ...'),
    ('msgLoginFail', 'Login failed. Please try again!', 'La connexion a échoué. Veuillez réessayer !'),
    ('msgMessageSent', 'Message sent.', 'Message envoyé.'),
    ('msgOfflinenotify', ' is offline.', ' est hors ligne.'),
    ('msgOnlinenotify', ' is online.', ' est en ligne.'),
    ('msgRecommend',
     'has invited you to use Parloo for Facebook which can be downloaded at ' + HOME + ' to chat with him/her.',
     'vous invite à utiliser Parloo for Facebook, téléchargeable sur ' + HOME + ', pour discuter avec lui ou elle.'),
    ('SendButtonCaption', 'Send', 'Envoyer'),
    ('msgSignin', 'Signing in as %s', 'Connexion en tant que %s'),
    ('msgOffline', '%s is no longer online. Following message "%s" has not been sent.',
     "%s n'est plus en ligne. Le message suivant « %s » n'a pas été envoyé."),
    ('msgBanner', 'Loading advertisments ...', 'Chargement des annonces ...'),
    ('AboutCaption', 'About', 'À propos'),
    ('OptionCaption', 'Preferences', 'Préférences'),
    ('ClearHistoryCaption', 'Clear chat history', "Effacer l'historique"),
    ('OnlineCaption', 'Online', 'En ligne'),
    ('OfflineCaption', 'Offline', 'Hors ligne'),
    ('msgLoginExpire',
     'Login session is expired or this account' + BR + 'may logged in on another computer. Please re-login !',
     'La session a expiré ou ce compte' + BR + "est peut-être connecté sur un autre ordinateur. Veuillez vous reconnecter !"),
    ('msgConnectFail', 'Fail to connect to chat server.' + BR + 'Please re-login !',
     'Impossible de joindre le serveur de discussion.' + BR + 'Veuillez vous reconnecter !'),
    ('msgIncorrectPassword', 'Incorrect email or password!', 'Adresse e-mail ou mot de passe incorrect !'),
    ('msgNoReponse', 'No reponsding from server. Send message fail!',
     "Le serveur ne répond pas. L'envoi du message a échoué !"),
    ('cbEdu1', 'High School', 'Lycée'),
    ('cbEdu2', 'Some College/Assoc. Degree', 'Études supérieures courtes'),
    ('cbEdu3', 'College/University Degree', 'Diplôme universitaire'),
    ('cbEdu4', 'Graduate/Postgraduate Degree', 'Master ou doctorat'),
    ('msgIntro', 'Please login using your Facebook user name and password.',
     'Connectez-vous avec votre identifiant et votre mot de passe Facebook.'),
    ('msgPasswordNotKept', 'Your password will not be remembered: %s.',
     'Votre mot de passe ne sera pas mémorisé : %s.'),
    ('msgKeyringMissing', 'no keyring (Secret Service) runs on this desktop',
     'aucun trousseau (Secret Service) ne fonctionne sur ce bureau'),
    ('msgKeyringNoAnswer', "the desktop's keyring did not answer (it may be locked)",
     "le trousseau du bureau n'a pas répondu (il est peut-être verrouillé)"),
    ('msgKeyringRefused', "the desktop's keyring refused it", "le trousseau du bureau l'a refusé"),
    ('msgKeyringNotFound', "the desktop's keyring did not keep it",
     "le trousseau du bureau ne l'a pas gardé"),
    ('msgRecommendOffline', '%s is no longer online.Recommend has not been sent.',
     "%s n'est plus en ligne. La recommandation n'a pas été envoyée."),
    ('wallDlgCaption', 'Please type your post on Wall below', 'Saisissez ci-dessous votre publication sur le mur'),
    ('msgDlgCaption', 'Please type message you want to send below', 'Saisissez ci-dessous le message à envoyer'),
    ('msgNewVersion',
     'A New Version Of Parloo for Facebook Has Been Released. ' + BR
     + 'In order To continue To Use Parloo, Please update The New Version.' + BR + 'Do you want to update now?',
     'Une nouvelle version de Parloo for Facebook est disponible. ' + BR
     + 'Pour continuer à utiliser Parloo, veuillez installer cette nouvelle version.' + BR
     + 'Voulez-vous la mettre à jour maintenant ?'),
    ('msgTyping', '%s is typing message...', '%s est en train d\'écrire...'),
    ('msgClearHistoryConfirm', 'Are you sure you wish to clear the chat history with %s?',
     "Voulez-vous vraiment effacer l'historique de la discussion avec %s ?"),
    ('msgCancelConfirm', 'Are you sure you wish to cancel? You will lose the message you have typed.',
     'Voulez-vous vraiment annuler ? Le message que vous avez saisi sera perdu.'),
    ('msgMsgReceive', 'Message received from %s', 'Message reçu de %s'),
    ('msgChattingStatus', '%s is chatting with 4 friends using Parloo for Facebook (' + HOME + ')',
     '%s discute avec 4 amis grâce à Parloo for Facebook (' + HOME + ')'),
    ('msgPromote',
     'Parloo is a popular desktop instant messenger for Facebook.' + BR
     + 'Most of our users like to share our link on Facebook and tell' + BR
     + 'Their friends when they are chatting on Parloo by changing' + BR
     + 'their status.' + BR + 'Would you like to do so?',
     'Parloo est une messagerie instantanée de bureau très appréciée pour Facebook.' + BR
     + 'La plupart de nos utilisateurs partagent notre lien sur Facebook et préviennent' + BR
     + 'leurs amis quand ils discutent sur Parloo en changeant' + BR
     + 'leur statut.' + BR + 'Voulez-vous faire de même ?'),
    ('msgConflic',
     'Parloo for Facebook has detected that you are being regularly logged out of Facebook Chat.' + BR
     + 'Do you want to continue to login to Parloo for Facebook?',
     'Parloo for Facebook a remarqué que vous êtes régulièrement déconnecté de la discussion Facebook.' + BR
     + 'Voulez-vous continuer à vous connecter à Parloo for Facebook ?'),
    ('msgLoginStatus', '%s has signed into Facebook Chat using Parloo for Facebook (' + HOME + ')',
     "%s s'est connecté à la discussion Facebook avec Parloo for Facebook (" + HOME + ')'),
    ('msgLogoutStatus', '%s has signed out of Facebook Chat using Parloo for Facebook (' + HOME + ')',
     "%s s'est déconnecté de la discussion Facebook avec Parloo for Facebook (" + HOME + ')'),
    ('msgInternetProblem', 'Please check your internet connection and try again!',
     'Vérifiez votre connexion à Internet et réessayez !'),
    ('msgPleasewait', 'Please wait...', 'Veuillez patienter...'),
    ('msgSending', 'Progress %d/%d', 'Progression %d/%d'),
    ('msgDone', 'Done', 'Terminé'),
    ('msgCurUser', 'Sending to %s', 'Envoi à %s'),
    ('msgBoldToolTip', 'Click to make text Bold', 'Cliquez pour mettre le texte en gras'),
    ('msgUnderlineToolTip', 'Click to underline text', 'Cliquez pour souligner le texte'),
    ('msgEmoticonTooltip', 'Click to insert an emoticon', 'Cliquez pour insérer une émoticône'),
    ('msgDefaultMessage',
     'Type your message here' + BR + '----------------------' + BR + 'Hi!' + BR
     + '%s is using Parloo for Facebook and he asked us to recommend you to Parloo for Facebook.' + BR
     + 'Parloo for Facebook is free instant message for Facebook.',
     'Saisissez votre message ici' + BR + '----------------------' + BR + 'Bonjour !' + BR
     + '%s utilise Parloo for Facebook et nous a demandé de vous le recommander.' + BR
     + 'Parloo for Facebook est une messagerie instantanée gratuite pour Facebook.'),
    ('msgDefaultSubject', '%s Recommends Parloo for Facebook', '%s vous recommande Parloo for Facebook'),
    ('msgNoNewVersion', 'There is no new version available to update now.',
     "Aucune nouvelle version n'est disponible pour le moment."),
    ('Chatlog', 'Show chat log', 'Afficher le journal'),
    ('SaveChatCaption', 'Save Conversation', 'Enregistrer la conversation'),
    ('msgChatHistoryCaption', "%s 's chat history", 'Historique de la discussion avec %s'),
    ('msgVersion', 'Version %s', 'Version %s'),
    ('msgFriendList',
     'Parloo has detected loaded no contacts. It may be that an error has occured in returning your contacts list, '
     'in which case we recommend you relogin.' + BR
     + 'However, if you have no Facebook Friends, we recommend you add some before using Parloo for Facebook',
     "Parloo n'a chargé aucun contact. Une erreur s'est peut-être produite lors de la récupération de votre liste "
     'de contacts ; dans ce cas, nous vous conseillons de vous reconnecter.' + BR
     + "Si vous n'avez pas encore d'amis sur Facebook, nous vous conseillons d'en ajouter avant d'utiliser Parloo for Facebook"),
    ('msgSaveConversation', 'Conversation saved successfully!', 'Conversation enregistrée !'),
    ('pnClearHistory', 'Clearing chat history please wait...', "Effacement de l'historique, veuillez patienter..."),
    ('msgSetStatusFail', 'Setting status failed!', "La mise à jour du statut a échoué !"),
    ('msgWrongPassword', 'Wrong password. Please try again!', 'Mot de passe incorrect. Veuillez réessayer !'),
    ('msgPostLink', HOME, HOME),
    ('optConnection', 'Connection', 'Connexion'),
    ('optGeneral', 'General', 'Général'),
    ('otpNotify', 'Notifications', 'Notifications'),
    ('optMessage', 'Messages', 'Messages'),
    ('optPromotion', 'Promotion', 'Promotion'),
    ('optShortcuts', 'Shortcuts', 'Raccourcis'),
    ('msgPort', 'Proxy port should be in range 0..65536', 'Le port du proxy doit être compris entre 0 et 65536'),
    ('msgNewVersionNotRequire',
     'A new version of Parloo for Facebook has been released. The update is optional. Do you wish to update?',
     'Une nouvelle version de Parloo for Facebook est disponible. La mise à jour est facultative. Voulez-vous l\'installer ?'),
    ('msgStatusEmpty', 'Status text is empty.', 'Le texte du statut est vide.'),
    ('msgCancel', 'Are you sure you wish to cancel? All your recent preference changes will be lost.',
     'Voulez-vous vraiment annuler ? Toutes vos dernières modifications des préférences seront perdues.'),
    ('msgDefault', 'Are you sure you wish to reset all features to their default?',
     'Voulez-vous vraiment rétablir tous les réglages par défaut ?'),
    ('msgProxy', 'Proxy settings will be applied at sign-in time.',
     'Les réglages du proxy seront appliqués à la prochaine connexion.'),
    ('msgRegisterRequire', 'Please login through Facebook website to confirm this computer then try again!',
     'Connectez-vous sur le site de Facebook pour confirmer cet ordinateur, puis réessayez !'),
    ('msgNotice', 'Notice', 'Avis'),
    ('msgClosing', 'Please wait...', 'Veuillez patienter...'),
    ('msgMessageCut', ' [...] (the rest of this message was too long)',
     ' [...] (la suite de ce message était trop longue)'),
    ('msgTooManyPages', 'Too many conversations are open: close one to open another.',
     "Trop de discussions sont ouvertes : fermez-en une pour en ouvrir une autre."),
    ('msgTooManyPagesLogged', 'Too many conversations are open: the message from %s is in the chat history.',
     "Trop de discussions sont ouvertes : le message de %s est dans l'historique des discussions."),
    ('msgNextAttempt', 'Next attempt at %s', 'Prochaine tentative à %s'),
    ('msgMessagesMissed',
     'Some messages may be missing (%s): the connection skipped them and they could not be read '
     'back. The chat history has what did arrive.',
     "Des messages peuvent manquer (%s) : la connexion les a sautés et ils n'ont pas pu être "
     "relus. L'historique des discussions contient ceux qui sont arrivés."),
    # The update prompt where a package manager updates the program (no updater beside it).
    ('msgNewVersionDownload',
     'A new version of Parloo for Facebook has been released. Your package manager installs it.' + BR
     + 'Do you want to open the download page?',
     'Une nouvelle version de Parloo for Facebook est disponible. Votre gestionnaire de paquets '
     "l'installe." + BR + 'Voulez-vous ouvrir la page de téléchargement ?'),
    ('EmoticonCaption', 'Emoticons', 'Émoticônes'),
    # Spell checking and the search of the chat logs (acc*: names for assistive technology).
    ('msgSpellAdd', 'Add to dictionary', 'Ajouter au dictionnaire'),
    ('msgSpellIgnore', 'Ignore', 'Ignorer'),
    ('msgSpellNoSuggestions', '(no suggestions)', '(aucune suggestion)'),
    ('msgSpellAutomatic', "Automatic (the program's language)", 'Automatique (la langue du programme)'),
    ('accCheckSpelling', 'Check spelling as you type', "Vérifier l'orthographe pendant la saisie"),
    ('accSpellLanguage', 'Spelling dictionary', "Dictionnaire d'orthographe"),
    ('accLogSearch', 'Search the chat logs', "Rechercher dans l'historique des discussions"),
    ('accLogSearchAll', 'Search the chat logs of every account',
     "Rechercher dans l'historique de tous les comptes"),
    ('accLogSearchButton', 'Start or stop the search', 'Lancer ou arrêter la recherche'),
    ('accLogSearchHits', 'Messages found', 'Messages trouvés'),
    ('msgLogSearchStop', 'Stop', 'Arrêter'),
    ('msgLogSearching', 'Searching... %s found', 'Recherche... %s trouvé(s)'),
    ('msgLogSearchDone', '%s found', '%s trouvé(s)'),
    ('msgLogSearchBuddy', 'Buddy', 'Contact'),
    ('msgLogSearchDate', 'Date', 'Date'),
    ('msgLogSearchLine', 'Message', 'Message'),
    # Names and descriptions read by screen readers.
    ('accStatusBox', 'Status', 'Statut'),
    ('accMusicButton', 'Set current song on your wall', 'Publier la chanson en cours sur votre mur'),
    ('accBuddyTree', 'Buddy list', 'Liste de contacts'),
    ('accCloseRecommend', 'Close', 'Fermer'),
    ('accBanner', 'Banner', 'Bannière'),
    ('accMessageTo', 'Message to %s', 'Message à %s'),
    ('accConversationWith', 'Conversation with %s', 'Conversation avec %s'),
    ('accOnline', 'online', 'en ligne'),
    ('accIdle', 'idle', 'inactif'),
    ('accOffline', 'offline', 'hors ligne'),
    ('accUnread', 'unread message', 'message non lu'),
    ('accPreferencePages', 'Pages', 'Pages'),
    ('accNewMessage', 'New message from %s', 'Nouveau message de %s'),
    ('accComposerText', 'Message', 'Message'),
    ('accFontSample', 'Sample', 'Aperçu'),
    ('FontCaption', 'Font', 'Police'),
    ('accListName', 'List name', 'Nom de la liste'),
    ('accListMembers', 'Friends in the list', 'Amis de la liste'),
    ('accAnnouncement', 'Announcement', 'Annonce'),
]

# (window, [(control, English, French)]); an "&" in a button's caption marks its mnemonic.
CONTROLS = [
    ('main window TForm1', [
        ('TabSheet1', 'Login', 'Connexion'),
        ('lblLoginError', 'Facebook created an error', 'Facebook a renvoyé une erreur'),
        ('lblIntro', 'Please login using your Facebook user name and password.',
         'Connectez-vous avec votre identifiant et votre mot de passe Facebook.'),
        ('txtEmail', 'Email:', 'E-mail :'),
        ('txtPassword', 'Password:', 'Mot de passe :'),
        ('lblEmail', 'Email:', 'E-mail :'),
        ('lblPassword', 'Password:', 'Mot de passe :'),
        ('chkremember', 'Remember email and password.', "Mémoriser l'e-mail et le mot de passe."),
        ('chkAuto', 'Sign in automatically ', 'Connexion automatique '),
        ('lbForgotPassword', 'Forgot password', 'Mot de passe oublié'),
        ('btnSignin', 'Sign in', 'Se connecter'),
        ('Panel1', 'Signing in...', 'Connexion...'),
        ('btnCancel', 'Cancel', 'Annuler'),
        ('TabSheet2', 'Budy list', 'Contacts'),
        ('lbSignOut', 'Sign out', 'Se déconnecter'),
        ('btnSetStatus', 'Set', 'Publier'),
        ('Label5', 'x', 'x'),
        ('lbRecomend', 'Recommend Parloo', 'Recommander Parloo'),
        ('lbSendMail', 'Private Message Friend(s)', 'Message privé aux amis'),
        ('lbSendWall', "Post on Friend(s) Wall", 'Publier sur le mur des amis'),
        ('Panel2', 'Loading advertisments ...', 'Chargement des annonces ...'),
        ('Messenger1', '&Messenger', '&Messagerie'),
        ('Signout1', 'Sign &out', 'Se &déconnecter'),
        ('Exit1', 'E&xit', '&Quitter'),
        ('Tools1', '&Tools', '&Outils'),
        ('Option1', '&Preferences', '&Préférences'),
        ('Help1', '&Help', 'A&ide'),
        ('Help2', '&Help', '&Aide'),
        ('Checkforupdate1', 'Check for &Update', 'Rechercher une &mise à jour'),
        ('Homepage1', 'Home &page', "&Page d'accueil"),
        ('About1', '&About', 'À p&ropos'),
        ('Sendmessage1', '&Send message', '&Envoyer un message'),
        ('RecommendParlooForFaceBook1', '&Recommend Parloo For FaceBook', '&Recommander Parloo For FaceBook'),
        ('Writetouserswall1', "&Write to user's wall", 'Écrire sur son &mur'),
        ('Sendmail1', 'Send &mail', 'Envoyer un message &privé'),
        ('ShowChatHistory1', 'Show Chat &History', "Afficher l'&historique"),
        ('EditGroup1', '&Edit Group', 'Modifier la &liste'),
    ]),
    ('conversation window TChatDlg (pnClearHistory is also a string id)', [
        ('Undo1', 'Undo', 'Annuler'),
        ('Cut1', 'Cut', 'Couper'),
        ('Copy1', 'Copy', 'Copier'),
        ('Delete1', 'Delete', 'Supprimer'),
        ('Paste1', 'Paste', 'Coller'),
        ('SelectAll1', 'Select All', 'Tout sélectionner'),
    ]),
    ('message composer TmsgDlg', [
        ('lbSendto', 'Send to:', 'Destinataires :'),
        ('lbSubject', 'Subject:', 'Objet :'),
        ('msgDlgSend', '&Send', '&Envoyer'),
        ('CancelBtn', '&Cancel', '&Annuler'),
        ('lbStatus', 'Please wait...', 'Veuillez patienter...'),
        ('msgDlgCloseBtn', '&OK', '&OK'),
    ]),
    ('friend-list editor TGroupEditDlg, font dialog TFontDlg and update prompts', [
        ('OKBtn', '&OK', '&OK'),
        ('gbStyle', 'Style', 'Style'),
        ('chkItalic', '&Italic', '&Italique'),
    ]),
    ('host form TSplashScreen and tray menu', [
        ('Label2', 'Splash Screen', "Écran d'accueil"),
        ('lbstatus', 'Checking for new version...', 'Recherche d\'une nouvelle version...'),
        # The splash's status while the start-up worker runs (read by the host form itself).
        ('msgSplashAnnouncement', 'Loading the announcement...', "Chargement de l'annonce..."),
        ('msgSplashStarting', 'Starting...', 'Démarrage...'),
        ('ShowFacebookchatclient1', 'Show Facebook chat client', 'Afficher la messagerie Facebook'),
        ('Signout2', 'Sign out', 'Se déconnecter'),
        ('Exit2', 'Exit', 'Quitter'),
    ]),
    ('preferences dialog TOptionDlg', [
        ('tsGeneral', 'General', 'Général'),
        ('tsMessages', 'Messages', 'Messages'),
        ('tsNotifications', 'Notifications', 'Notifications'),
        ('tsPromotion', 'Promotion', 'Promotion'),
        ('tsShortCut', 'Shortcuts', 'Raccourcis'),
        ('tsConnection', 'Connection', 'Connexion'),
        ('chkAutorun', 'Start when the desktop starts.', 'Démarrer quand le bureau démarre.'),
        ('ChkAutoUpdate', 'Automatically check for updates on sign in.',
         'Rechercher automatiquement les mises à jour à la connexion.'),
        ('chkShowLastMsg', 'Show last messages.', 'Afficher les derniers messages.'),
        ('chkRememberSize', 'Remember chat window size', 'Mémoriser la taille de la fenêtre de discussion'),
        ('chkRememberMain', 'Remember main window size', 'Mémoriser la taille de la fenêtre principale'),
        ('lbLanguage', 'Language:', 'Langue :'),
        ('rdAz', 'A->Z', 'A->Z'),
        ('rdMostrecent', 'Most recent sign on', 'Dernière connexion'),
        ('chkShowGroup', 'Show user group (take effect in next login)',
         'Afficher les listes d\'amis (à la prochaine connexion)'),
        ('chkHideoffline', 'Hide offline buddy list', 'Masquer les contacts hors ligne'),
        ('chkShowDemo', 'Show demographics.', 'Afficher le profil démographique.'),
        ('chkDisableChatlog', 'Disable chat log', 'Désactiver le journal des discussions'),
        ('chkAddDateStamp', 'Add date stamp to chat history', "Dater l'historique des discussions"),
        ('chkAutoClearHistory', 'Clear chat history on close.', "Effacer l'historique à la fermeture."),
        ('chkDisableEmoticon', 'Disable emoticons', 'Désactiver les émoticônes'),
        ('chkAddTimeStamp', 'Add time stamp to messages', "Ajouter l'heure aux messages"),
        ('lbSendMessage', 'Sent message font...', 'Police des messages envoyés...'),
        ('lbRcvMessage', 'Received message font...', 'Police des messages reçus...'),
        ('lbSendTitle', 'Sent title font...', 'Police du titre des messages envoyés...'),
        ('lbRcvTitle', 'Received title font...', 'Police du titre des messages reçus...'),
        ('chkturnofnotify', 'Turn off online/offline notification',
         'Désactiver les avis de connexion et de déconnexion'),
        ('chkSoundMessage', 'Play an alert when a message is received',
         "Jouer un son à l'arrivée d'un message"),
        ('btnSoundMessage', '...', '...'),
        ('chkSoundSignin', 'Play an alert when users signs in/out',
         "Jouer un son quand un contact se connecte ou se déconnecte"),
        ('btnSoundSignin', '...', '...'),
        ('lbStatusPrivacy', 'Who can see my status:', 'Qui peut voir mon statut :'),
        ('rdEveryone', 'Everyone', 'Tout le monde'),
        ('rdfriendtofriend', 'Friends of friend', "Amis d'amis"),
        ('rdOnlyfriend', 'Only friends', 'Amis seulement'),
        ('rdOnlyme', 'Only me', 'Moi seulement'),
        ('lbStatusInterval', 'Music status update every:', 'Mise à jour du statut musical toutes les :'),
        ('chkShowStatus', 'Update status of using Parloo for Facebook on your wall.',
         "Indiquer sur votre mur que vous utilisez Parloo for Facebook."),
        ('gbGlobal', 'Global', 'Globaux'),
        ('gpLocal', 'Local', 'Locaux'),
        ('gbSpecific', 'Specific', 'Spécifiques'),
        ('chkOpenMain', 'Show main window', 'Afficher la fenêtre principale'),
        ('chkOpenChat', 'Show chat window', 'Afficher la fenêtre de discussion'),
        ('chkOpenReferences', 'Preferences', 'Préférences'),
        ('chkSignOut', 'Sign out', 'Se déconnecter'),
        ('chkOpenCurrentHistory', 'Show chat history', "Afficher l'historique"),
        ('chkSaveConversation', 'Save conversation', 'Enregistrer la conversation'),
        ('chkClearHistory', 'Clear chat history', "Effacer l'historique"),
        ('chkMinimize', 'Minimize windows', 'Réduire les fenêtres'),
        ('chkNextTab', 'Next tab', 'Onglet suivant'),
        ('chkPreviousTab', 'Previous tab', 'Onglet précédent'),
        ('chkCheckUpdate', 'Check for update', 'Rechercher une mise à jour'),
        ('chkHomepage', 'Home page', "Page d'accueil"),
        ('chkAbout', 'About', 'À propos'),
        ('chkRecommend', 'Recommend Parloo', 'Recommander Parloo'),
        ('chkSendMail', 'Send mail', 'Envoyer un message privé'),
        ('chkWriteWall', "Write to user's wall", 'Écrire sur son mur'),
        ('chkMultiRecommend', 'Private Message Friend(s)', 'Message privé aux amis'),
        ('chkMultiWall', "Post on Friend(s) Wall", 'Publier sur le mur des amis'),
        ('chkBold', 'Bold', 'Gras'),
        ('chkUnderline', 'Underline', 'Souligné'),
        ('lbProxyType', 'Proxy type:', 'Type de proxy :'),
        ('lbProxyServer', 'Server:', 'Serveur :'),
        ('lbProxyPort', 'Port:', 'Port :'),
        ('lbProxyUser', 'User name:', "Nom d'utilisateur :"),
        ('lbProxyPassword', 'Password:', 'Mot de passe :'),
        ('chkIsUseProxy', 'Use proxy', 'Utiliser un proxy'),
        ('btnDefault', '&Default', '&Par défaut'),
        ('PreferencesOKBtn', '&OK', '&OK'),
        ('PreferencesCancelBtn', '&Cancel', '&Annuler'),
    ]),
    ('update prompts, what-is-new, announcement and about windows', [
        ('rdYes', 'Yes', 'Oui'),
        ('rdNo', 'No', 'Non'),
        ('btnWhatNew', '&What is New?', '&Quoi de neuf ?'),
        ('chkRemindUpdate', "Don't remind me later", 'Ne plus me le rappeler'),
        ('btUpdateNow', '&Update Now', '&Mettre à jour'),
        ('BtClose', '&Close', '&Fermer'),
        ('chkShowAnncounce', "Don't show again", 'Ne plus afficher'),
        ('BtnAnnouceClose', '&Close', '&Fermer'),
        ('ProductName', 'Parloo for Facebook', 'Parloo for Facebook'),
        ('Copyright', 'Copyright (C) the Parloo developers', 'Copyright (C) les développeurs de Parloo'),
        ('AboutOKButton', '&OK', '&OK'),
    ]),
    ('preferences: desktop notices, page headings and the font dialog TFontDlg', [
        ('chkDesktopNotify', 'Show online/offline notices as desktop notifications',
         'Afficher les avis de connexion comme notifications du bureau'),
        ('lbSortList', 'Sort buddies:', 'Trier les contacts :'),
        ('gbFonts', 'Fonts', 'Polices'),
        ('lbFontName', 'Font:', 'Police :'),
        ('lbFontSize', 'Size:', 'Taille :'),
        ('lbFontColor', 'Colour:', 'Couleur :'),
        ('Shape1', 'Co&lour', 'Coul&eur'),
    ]),
    ('preferences: spelling; chat log viewer TchatlogDlg: search', [
        ('chkCheckSpelling', 'Check spelling as you type', "Vérifier l'orthographe pendant la saisie"),
        ('lbSpellLanguage', 'Dictionary:', 'Dictionnaire :'),
        ('lbLogSearch', 'Find:', 'Rechercher :'),
        ('chkLogSearchAll', 'All accounts', 'Tous les comptes'),
        ('btnLogSearch', '&Search', '&Rechercher'),
    ]),
]


def attr(text):
    return (text.replace('&', '&amp;').replace('<', '&lt;').replace('>', '&gt;').replace('"', '&quot;')
            .replace('\n', '&#10;').replace('\r', '&#13;'))


def write(path, column, language):
    seen = set()
    lines = ['<?xml version="1.0" encoding="UTF-8"?>',
             '<!-- Parloo for Facebook: %s texts. Generated by tools/gen_langs.py. -->' % language,
             '<Language Name="%s">' % language,
             '  <!-- Messages -->']
    for row in STRINGS:
        assert row[0] not in seen, row[0]
        seen.add(row[0])
        lines.append('  <%s Caption="%s"/>' % (row[0], attr(row[column])))
    for window, controls in CONTROLS:
        lines.append('  <!-- %s -->' % window)
        for row in controls:
            assert row[0] not in seen, row[0]
            seen.add(row[0])
            lines.append('  <%s Caption="%s"/>' % (row[0], attr(row[column])))
    lines.append('</Language>')
    with open(path, 'w', encoding='utf-8', newline='\n') as f:
        f.write('\n'.join(lines) + '\n')


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..', 'data', 'Langs')
    os.makedirs(folder, exist_ok=True)
    write(os.path.join(folder, 'English.lang'), 1, 'English')
    write(os.path.join(folder, 'French.lang'), 2, 'French')
    # Both files must name the same elements, each with a text.
    names = []
    for language in ('English', 'French'):
        root = ET.parse(os.path.join(folder, language + '.lang')).getroot()
        assert all(child.get('Caption') for child in root), language
        names.append([child.tag for child in root])
    assert names[0] == names[1], set(names[0]) ^ set(names[1])


if __name__ == '__main__':
    main()
