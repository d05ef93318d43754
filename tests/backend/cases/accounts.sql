-- The account procedures: they act for the session's user only and answer account rows with the
-- keys the program reads.

select test.login(test.alice());
select test.expect_eq(
  (select count(*) from public.create_account('Living room', 'alice', 'pw1', 'http://panel.test:8080', 'xtream')),
  1::bigint, 'create_account answers the new row');
select public.create_account('Playlist', '', '', 'http://lists.test/a.m3u', 'm3u');
-- The stamp and the delete the program sends over REST.
update public.accounts set last_used_at = '2024-05-01T10:00:00Z' where name = 'Living room' and user_id = test.alice();
select test.expect_refused('update public.accounts set password = ''x''', 'other columns over REST');

select test.login(test.bob());
select public.create_account('Bob''s', 'bob', 'pw2', 'http://other.test', 'xtream');

-- The answer as the REST server serialises a set of rows: an array of objects.
select test.login(test.alice());
select test.expect_eq(
  (select json_agg(json_build_object('name', a.name, 'source_type', a.source_type, 'last_used_at', a.last_used_at)
                   order by a.created_at)::jsonb
     from public.get_my_accounts() a),
  '[{"name": "Living room", "source_type": "xtream", "last_used_at": "2024-05-01T10:00:00+00:00"},
    {"name": "Playlist", "source_type": "m3u", "last_used_at": null}]'::jsonb,
  'get_my_accounts lists only the caller''s accounts');
select test.expect(
  (select bool_and(to_jsonb(a) ?& array['id', 'name', 'username', 'password', 'url', 'source_type', 'created_at', 'last_used_at'])
     from public.get_my_accounts() a),
  'account rows carry every key the program reads');

-- update_account answers a list with the changed row; absent arguments keep what is stored.
select test.expect_json(
  (select json_agg(json_build_object('name', a.name, 'username', a.username, 'password', a.password, 'url', a.url))
     from public.update_account((select id::text from public.accounts where name = 'Living room'),
                                p_name => 'Den', p_password => 'pw9') a),
  '[{"name": "Den", "username": "alice", "password": "pw9", "url": "http://panel.test:8080"}]',
  'update_account answer');
select test.expect_eq((select count(*) from public.update_account('not-an-id', 'x')), 0::bigint,
                      'update_account of an unknown id answers an empty list');

delete from public.accounts where name = 'Playlist';
select test.expect_eq((select count(*) from public.get_my_accounts()), 1::bigint, 'delete over REST');

select test.login_anon();
select test.expect_refused('select public.get_my_accounts()', 'get_my_accounts without a session');
select test.expect_refused('select public.create_account(''x'', '''', '''', ''u'')', 'create_account without a session');
