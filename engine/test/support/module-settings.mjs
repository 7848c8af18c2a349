// The modules' settings of a server as the tests save them: every module off unless a test says otherwise.

export function modules({ welcome = {}, departure = {}, autorole = {}, rules = {}, moderation = {} } = {}) {
  const message = { enabled: false, channelId: '', text: 'Texte', embed: false, title: '', color: '#823BE5' };
  return {
    welcome: { ...message, ...welcome },
    departure: { ...message, ...departure },
    autorole: { enabled: false, roleId: '', ...autorole },
    rules: {
      enabled: false,
      channelId: '',
      roleId: '',
      buttonsEnabled: true,
      removeRoleId: '',
      buttonLabel: 'J’accepte le règlement',
      title: 'Règlement du serveur',
      description: 'Respectez les autres.',
      color: '#823BE5',
      ...rules,
    },
    moderation: { enabled: false, logChannelId: '', ...moderation },
  };
}
